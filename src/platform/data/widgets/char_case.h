// Letter case of an edit: shown and typed as stored, in upper case or in lower case.
#pragma once

#include <QString>
#include <QValidator>

namespace kvo::data {

enum class CharCase { Normal, Upper, Lower };

QString applyCharCase(const QString& text, CharCase charCase);

// Turns whatever is typed or pasted into an edit to the given case (a validator may change its input).
class CharCaseValidator : public QValidator {
    Q_OBJECT
public:
    explicit CharCaseValidator(CharCase charCase, QObject* parent = nullptr)
        : QValidator(parent), charCase_(charCase)
    {
    }
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    CharCase charCase_;
};

} // namespace kvo::data
