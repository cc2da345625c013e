# Every tracked C and C++ source follows .clang-format (generated sources
# named in .clang-format-ignore excepted). `scripts/check-format.sh --fix`
# reformats what differs.
set -euo pipefail
bash "$VE_ROOT/scripts/check-format.sh"
