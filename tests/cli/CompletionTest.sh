#!/usr/bin/env bash
# The bash completion of kestrelfind-cli loads (complete -p) and offers the options, the engines,
# the colours and the sites of --list-sites; the zsh and fish files parse where those shells are.
# Usage: CompletionTest.sh COMPLETION_FILE PROGRAM [ZSH_FILE FISH_FILE]
set -uo pipefail
completion=$1 program=$2 zsh_file=${3:-} fish_file=${4:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A config folder of its own: the six starter sites follow the catalogue as 94 to 99.
export XDG_CONFIG_HOME=$work/config
# The completion asks the program the user typed; here it is the built one.
mkdir -p "$work/bin" && ln -s "$program" "$work/bin/kestrelfind-cli"
PATH=$work/bin:$PATH

# shellcheck source=/dev/null
source "$completion" || fail "the completion does not load"
[[ $(complete -p kestrelfind-cli 2>/dev/null) == "complete -F _kestrelfind_cli kestrelfind-cli" ]] \
  || fail "complete -p: $(complete -p kestrelfind-cli 2>&1)"

complete_words() { # complete_words WORD...: COMPREPLY for the last word, one per line
  COMP_WORDS=(kestrelfind-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _kestrelfind_cli
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
}
offers() { # offers EXPECTED WORD...: the completion of the last word is EXPECTED, in that order
  local expected=$1 got
  shift
  got=$(complete_words "$@")
  [[ "$got" == "$expected" ]] || fail "$* -> '$got', not '$expected'"
}
offers_among() { # offers_among 'ITEM...' WORD...: each ITEM is among the completions
  local items=$1 got item
  shift
  got=$(complete_words "$@")
  for item in $items; do
    grep -qxF -- "$item" <<<"$got" || fail "$* -> no '$item' in '$got'"
  done
}

offers $'baidu\nbing\nsogou\n百度\n必应\n搜狗' -e ''
offers $'baidu\nbing' --engine b
offers $'bing' -s 1 --engine = bi
offers $'搜狗' -e 搜
offers $'auto\nalways\nnever' --color ''
offers $'--timeout' --ti
offers $'--quick\n--quiet' --qui
offers $'10\n100' -n 10
# The site numbers, the catalogue's and the user's, and the captions.
offers_among '9 90 93 94 99 99单机游戏' -s 9
offers_among '百度网盘 百度影音 百度音乐' --site 百度
offers $'93' --site = 93
offers '' -s 1 keyword
offers '' --timeout ''

if [[ -n "$zsh_file" ]] && command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "the zsh completion does not parse"
fi
if [[ -n "$fish_file" ]] && command -v fish >/dev/null; then
  fish --no-execute "$fish_file" || fail "the fish completion does not parse"
fi

((failures == 0)) && echo "completions: all checks passed"
exit $((failures > 0))
