#!/usr/bin/env bash
# Runs the bash completions the way bash-completion calls them: each case is a
# command line with the cursor at its end, and the words the completion must
# offer, exactly. Then every option of each command's synopsis in the tools'
# help must be offered for that command.
# The zsh completion is loaded by compinit for all three tools, and lists the
# Boot#### numbers of the folder a line names.
# Usage: completion_test.sh SOURCE_DIR BIN_DIR [BASH_DIR ZSH_DIR]
# (by default the completions of the source tree)
set -uo pipefail
source_dir=$1 bin=$2
bash_dir=${3:-$1/completions/bash} zsh_dir=${4:-$1/completions/zsh}
cd "$source_dir" || exit 1
# shellcheck disable=SC1091 # Debian's bash-completion
source /usr/share/bash-completion/bash_completion
for tool in devpath asf-sim asf-table; do
  # shellcheck disable=SC1090
  source "$bash_dir/$tool" || exit 1
done
failures=0

# The words the completion offers at the end of LINE, sorted, one a line.
offered() {
  local line=$1 word
  # Split as bash does for completion: at blanks, and "=" a word of its own.
  COMP_WORDS=()
  for word in $line; do
    while [[ $word == *=* ]]; do
      COMP_WORDS+=("${word%%=*}" "=")
      word=${word#*=}
    done
    [[ -n $word ]] && COMP_WORDS+=("$word")
  done
  [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local line=$1 got wanted
  shift
  got=$(offered "$line")
  wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
  if [[ $got != "$wanted" ]]; then
    echo "completion of '$line':"
    echo "  offered: $(echo "$got" | tr '\n' ' ')"
    echo "  wanted:  $(echo "$wanted" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
}

efi=tests/fixtures/efivars
numbers=(0000 0001 0002 0003 0004 0005)  # Boot0006 has another vendor's GUID
root_numbers=(0000 0001 0002 0003 0004 0005 0006 0007)
changes=(create delete order next timeout activate deactivate describe)

# Commands.
expect "devpath " to-text from-text load-option boot help --help --version
expect "devpath bo" boot
expect "devpath boot " "${changes[@]}"
expect "devpath boot --brief d" delete deactivate describe
expect "devpath help " to-text from-text load-option boot help --all
expect "devpath help boot " "${changes[@]}"
expect "asf-table " decode check --help --version
# Options.
expect "devpath to-text --" --display-only --shortcuts --node --json --help --version
expect "devpath from-text --s" --strict
expect "devpath to-text --json 7FFF0400 --n" --node
expect "devpath boot --c" --check
expect "devpath boot timeout --" --clear --efivars --dry-run --backup-dir --wait --help --version
expect "devpath boot create --d" --description --disk --data --dry-run
expect "asf-sim --no-" --no-setup --no-acpi-protocol --no-pcd-protocol
expect "asf-sim --format " text hex acpidump
expect "asf-sim --format=a" acpidump
expect "asf-table check --expect-" --expect-alert --expect-no-alert
expect "asf-table decode --" --json --hex --instance --help --version
# Boot#### numbers, from the folder the line names.
expect "devpath boot delete --efivars $efi " "${numbers[@]}"
expect "devpath boot --efivars=$efi activate 000" "${numbers[@]}"
expect "devpath boot describe --efivars $efi 0003 --" --description --force --efivars --dry-run \
  --backup-dir --wait --help --version
expect "devpath boot next --root tests/fixtures/root 000" "${root_numbers[@]}"
# No folder, no numbers: the options then.
expect "devpath boot next --efivars /nonexistent-efivars " --clear --efivars --dry-run --backup-dir \
  --wait --help --version
expect "devpath boot order --efivars $efi 0003,0000," 0003,0000,0001 0003,0000,0002 \
  0003,0000,0004 0003,0000,0005
expect "devpath boot create --efivars $efi --number "
# Files and folders.
expect "devpath load-option $efi/BootO" "$efi/BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c"
expect "devpath boot --efivars tests/fixtures/efiv" tests/fixtures/efivars tests/fixtures/efivars-case \
  tests/fixtures/efivars-listing
expect "asf-table check tests/fixtures/asf/with_" tests/fixtures/asf/with_alert.txt
expect "asf-sim --output tests/fixtures/asf/witho" tests/fixtures/asf/without_alert.txt

# Every option of a command's synopsis is offered for that command. The
# synopsis is the help's "devpath COMMAND ..." line and its indented
# continuations; [COMMON] stands for the options every boot change takes.
synopsis() {
  awk -v command="devpath $1 " -v changes=" ${changes[*]} " '
    index($0, command) == 1 {
      split(substr($0, length(command) + 1), next_word, " ")
      if (command != "devpath boot " || index(changes, " " next_word[1] " ") == 0) {
        inside = 1; print; next
      }
    }
    inside && /^             / { print; next }
    { inside = 0 }'
}
help=$("$bin/devpath" help --all)
for command in to-text from-text load-option boot "${changes[@]/#/boot }"; do
  # "devpath boot activate XXXX | deactivate XXXX [COMMON]" is both.
  written=$command
  [[ $command == "boot deactivate" ]] && written="boot activate"
  lines=$(synopsis "$written" <<<"$help")
  wanted=$(grep -o -- '--[a-z-]*' <<<"$lines" | sort -u)
  if grep -q '\[COMMON\]' <<<"$lines"; then
    wanted=$(printf '%s\n' "$wanted" --efivars --dry-run --backup-dir --wait | sort -u)
  fi
  if [[ -z $lines ]]; then
    echo "no synopsis of devpath $command"
    failures=$((failures + 1))
  fi
  got=$(offered "devpath $command --")
  missing=$(comm -23 <(echo "$wanted") <(echo "$got"))
  if [[ -n $missing ]]; then
    echo "devpath $command: the completion lacks $(echo "$missing" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
done
for tool in asf-sim asf-table; do
  # The option lines: "  --name ..." or "  -h, --help ...".
  wanted=$("$bin/$tool" --help | grep -oE -- '^ +(-h, )?--[a-z-]+' | grep -o -- '--[a-z-]*' |
    sort -u)
  got=$( (offered "$tool --"; offered "$tool check --"; offered "$tool decode --") | sort -u)
  missing=$(comm -23 <(echo "$wanted") <(echo "$got"))
  if [[ -n $missing ]]; then
    echo "$tool: the completion lacks $(echo "$missing" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
done

# zsh: compadd stands in for the completion system, printing what it is given.
zsh_numbers=$(zsh -f -c '
  fpath=("$1" $fpath)
  autoload -U compinit && compinit -u -D
  [[ $_comps[devpath] == _kesto && $_comps[asf-sim] == _kesto && $_comps[asf-table] == _kesto ]] ||
    { print "compinit did not take _kesto"; exit 1 }
  source "$1/_kesto"
  compadd() { [[ $1 == -a ]] && print -l -- ${(P)2} }
  words=(devpath boot next --root tests/fixtures/root "")
  _kesto_boot_numbers' zsh "$zsh_dir" 2>&1)
if [[ $zsh_numbers != "$(printf '%s\n' "${root_numbers[@]}")" ]]; then
  echo "zsh: the Boot#### numbers of tests/fixtures/root: $zsh_numbers"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "completion_test: $failures failed"
  exit 1
fi
echo "completion_test: every case passed"
