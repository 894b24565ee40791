#!/usr/bin/env bash
# Every src/..., tests/... and docs/... path that the docs, the README or a
# source file names must exist in the tree (a pattern such as dos_*.cpp must
# match a file), and every "file.md §N" must name a section N of a document
# in the tree. Placeholders of capitals only (src/X/Y) stand for any path.
# Prints each stale reference as file:line: path and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files 'docs/*.md' README.md 'src/*' 'tests/*' 'fuzz/*' 'bench/*' 'scripts/*' \
  '.ci/*' CMakeLists.txt Makefile | grep -Ev '\.(png|lg|dat|LG|DAT)$' | while read -r f; do
  [ -f "$f" ] && grep -Iq . "$f" && echo "$f"; done)
stale=0

while IFS=: read -r file line path; do
  # A placeholder: every part after the first is one capital letter.
  [[ "$path" =~ ^[a-z]+(/[A-Z])+$ ]] && continue
  # shellcheck disable=SC2086 # a pattern is meant to expand
  if ! compgen -G "$path" >/dev/null; then
    echo "$file:$line: $path does not exist"
    stale=1
  fi
done < <(grep -HnoE '(^|[^A-Za-z0-9_./-])(src|tests|docs)/[A-Za-z0-9_./*-]*[A-Za-z0-9_*]' "${files[@]}" |
  sed -E 's#^([^:]*:[0-9]+:)[^a-z]?#\1#' | sort -u)

while IFS=: read -r file line cited; do
  doc="${cited%% *}"
  section="${cited##*§}"
  target=$(git ls-files | grep -E "(^|/)${doc//./\\.}$" | head -n 1 || true)
  if [ -z "$target" ]; then
    echo "$file:$line: $doc (cited for §$section) is not in the tree"
    stale=1
  elif ! grep -qE "^#+ ${section}[. ]" "$target"; then
    echo "$file:$line: $target has no section $section"
    stale=1
  fi
done < <(grep -HnoE '[A-Za-z0-9_-]+\.md §[0-9]+(\.[0-9]+)*' "${files[@]}" | sort -u)

exit "$stale"
