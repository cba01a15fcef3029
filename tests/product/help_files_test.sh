#!/usr/bin/env bash
# The man page and the bash completion against the program's own --help:
# every command and subcommand, and every option other than the store
# tables' field options (named after the record's fields and described as
# such), is in tallowmere(1), which renders without warnings; the completion
# offers each level's subcommands and a command's options.
#   help_files_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"; source="$2"
tallowmere="$build/bin/tallowmere"
page="$build/man/tallowmere.1"
failures=0
fail() { echo "help_files_test: $*" >&2; failures=$((failures + 1)); }
[ -f "$page" ] || { echo "help_files_test: $page missing" >&2; exit 1; }

subcommands() { "$tallowmere" "$@" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'; }
# Long options, without the field options of the store commands.
options() {
  "$tallowmere" "$@" --help | grep -vE '^ *--[A-Za-z-]+ TEXT +(field value|criterion|new value)' \
    | sed -n 's/^ *-[^ ]*,\{0,1\}\(--[a-z][a-z0-9-]*\).*/\1/p; s/^ *\(--[a-z][a-z0-9-]*\).*/\1/p' | sort -u
}
# Every command path, one per line: "stats", "stats flag", "stats flag get", ...
paths() {
  local sub
  for sub in $(subcommands "$@"); do
    echo "$* $sub"
    paths "$@" "$sub"
  done
}

# The page's text without font changes, with plain hyphens.
text="$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$page")"
has_word() { grep -qE -- "(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|\$)" <<<"$text"; }

command_paths="$(paths)"
[ -n "$command_paths" ] || { echo "help_files_test: $tallowmere lists no commands" >&2; exit 1; }
while read -r path; do
  # shellcheck disable=SC2086
  for word in $path; do has_word "$word" || fail "tallowmere(1) does not name the command '$path' ($word)"; done
  # shellcheck disable=SC2086
  for option in $(options $path); do
    [ "$option" = "--help" ] || has_word "$option" || fail "tallowmere(1) does not name $option of '$path'"
  done
done <<<"$command_paths"
for option in $(options); do has_word "$option" || fail "tallowmere(1) does not name the global option $option"; done

if command -v groff >/dev/null; then
  warnings="$(groff -man -ww -z "$page" 2>&1)"
  [ -z "$warnings" ] || fail "groff warns about tallowmere(1): $warnings"
fi

# The completion, as bash calls it.
complete_words() {  # complete_words WORD...: the completions of the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tallowmere; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$source/dist/bash-completion/tallowmere" "$tallowmere" "$@" | sort | tr '\n' ' '
}
expect() {  # expect WANTED WORD...
  local wanted="$1"; shift
  local got; got="$(complete_words "$@")"
  [ "$got" = "$wanted" ] || fail "completing '$*': got '$got', wanted '$wanted'"
}
expect "$(subcommands | sort | tr '\n' ' ')" ""
expect "$(subcommands stats | sort | tr '\n' ' ')" --json stats ""
expect "get set " stats flag ""
expect "--remove " stats set --server MX1 --re
expect "--no-connect " doctor --no

[ "$failures" -eq 0 ] || exit 1
echo "help_files_test: passed ($(wc -l <<<"$command_paths") commands)"
