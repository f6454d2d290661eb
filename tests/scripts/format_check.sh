#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/ and bench/ is laid out as the repository's .clang-format
# says. Exits 77 (a skip for CTest) when clang-format is not installed.
#   format_check.sh SOURCE_ROOT
set -euo pipefail
root=${1:?uso: format_check.sh CARPETA_DEL_PROYECTO}
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format no está instalado: se omite la comprobación del formato."
  exit 77
fi
cd "$root"
mapfile -d '' files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
clang-format --dry-run -Werror "${files[@]}"
echo "Formato correcto en ${#files[@]} ficheros."
