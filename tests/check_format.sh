#!/bin/sh
# Fails on a source file that clang-format would change; `make format` mends them. Usage:
# check_format.sh <source tree>
cd "${1:-.}" || exit 2
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format: clang-format is missing, nothing checked"
  exit 77
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || exit 1
else
  find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror || exit 1
fi
echo "format: every source file is as clang-format leaves it"
