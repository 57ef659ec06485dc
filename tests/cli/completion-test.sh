#!/usr/bin/env bash
# The bash completion of sidora-cli, driven as bash drives it: commands,
# options of the command typed, and project names from the projects folder.
# Arguments: the completion script and the folder holding sidora-cli.
set -euo pipefail
script=$1
export PATH="$2:$PATH"
shopt -s extglob
source "$script"

projects=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$projects" "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
mkdir "$projects/Alpha.cmp" "$projects/Beta.cmp" "$projects/Alpha two.cmp"
printf '%s\r\n' "$projects/Alpha.cmp" "$projects/Beta.cmp" "$projects/Alpha two.cmp" \
  >"$projects/projects.txt"

failures=0
expect() {  # expect "WORDS..." "EXPECTED REPLIES (one a line)"
  local line=$1 want=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ "$line" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _sidora_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  if [[ "$got" != "$(printf '%s\n' "$want" | sort)" ]]; then
    echo "completing '$line': got [$got], want [$want]"
    failures=$((failures + 1))
  fi
}

expect "sidora-cli re" "recompare
report"
expect "sidora-cli b" "batch"
expect "sidora-cli images a b c --no-r" "--no-reduce-errors"
expect "sidora-cli list --j" "--json"
expect "sidora-cli batch m --sh" "--shard"
expect "sidora-cli recompare A --ma" "--masks"
expect "sidora-cli recompare A --mi" "--min-region-pixels"
touch "$projects/footer-masks.txt"
expect "sidora-cli new --masks $projects/foo" "$projects/footer-masks.txt"
expect "sidora-cli show --projects $projects Al" "Alpha
Alpha\\ two"
expect "sidora-cli delete --projects=$projects B" "Beta"
expect "sidora-cli rep" "report"
expect "sidora-cli report --projects $projects Be" "Beta"
expect "sidora-cli images a b c --pro" "--projects"
expect "sidora-cli batch m --res" "--resume"
expect "sidora-cli batch m --reu" "--reuse-pages"
# A name with a space completes as one word, quoted, also once part of it
# was typed with a backslash.
COMP_WORDS=(sidora-cli show --projects "$projects" 'Alpha\ t')
COMP_CWORD=4
COMPREPLY=()
_sidora_cli
[[ "${COMPREPLY[*]}" == 'Alpha\ two' ]] ||
  { echo "a name with a space: got [${COMPREPLY[*]}]"; failures=$((failures + 1)); }

# Everything the help names is offered: every command of the whole help,
# and every option the usage lines of each command's help name.
commands=$(sidora-cli --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF {print $1}')
[[ -n "$commands" ]] || { echo "no commands in --help"; failures=$((failures + 1)); }
for command in $commands; do
  read -r -a COMP_WORDS <<<"sidora-cli ${command:0:3}"
  COMP_CWORD=1
  COMPREPLY=()
  _sidora_cli
  [[ " ${COMPREPLY[*]} " == *" $command "* ]] ||
    { echo "command $command of --help is not offered"; failures=$((failures + 1)); }
  COMP_WORDS=(sidora-cli "$command" --)
  COMP_CWORD=2
  COMPREPLY=()
  _sidora_cli
  usage=$(sidora-cli "$command" --help | awk 'NR == 1 || /^ / {print; next} {exit}')
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
    [[ " ${COMPREPLY[*]} " == *" $option "* ]] ||
      { echo "$command: option $option of its --help is not offered"; failures=$((failures + 1)); }
  done
done
exit $((failures > 0))
