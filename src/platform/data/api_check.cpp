// Compiles every public header on its own, so each one stays self-contained.
#include "platform/data/data_source.h"
#include "platform/data/database_error.h"
#include "platform/data/dataset.h"
#include "platform/data/dataset_model.h"
#include "platform/data/field.h"
#include "platform/data/field_list.h"
#include "platform/data/field_types.h"
