#!/usr/bin/env bash
# The bash completion of kestrelfind-cli loads (complete -p) and offers the options, the engines,
# the colours and the sites of --list-sites, each quoted and none expanded (a caption is the user's
# text); the zsh and fish files parse, and give the captions as written, where those shells are.
# Usage: CompletionTest.sh COMPLETION_FILE PROGRAM [ZSH_FILE FISH_FILE]
set -uo pipefail
completion=$1 program=$2 zsh_file=${3:-} fish_file=${4:-}
[[ -z "$zsh_file" ]] || zsh_file=$(realpath "$zsh_file")
[[ -z "$fish_file" ]] || fish_file=$(realpath "$fish_file")
failures=0
# The replies hold the UTF-8 captions as they are, whatever the locale.
export LC_ALL=C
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
# After "--" every word is a keyword: no option is offered.
offers '' -s 1 -- --qu
offers '' -- -
offers $'--quick\n--quiet' -s 1 --qu

# A caption is the user's text: offered as written, quoted, and never run or expanded.
# The commands would leave their files in $work, the folder the completions run in.
captions=('$(touch pwn)x' "it's" '~root' '{a,b}' 'two words' '`touch pwn2`')
mkdir -p "$work/evil/kestrelfind"
for i in "${!captions[@]}"; do
  printf '%s\t%s\n' "${captions[i]}" "evil$i.example.com"
done >"$work/evil/kestrelfind/sites.tsv"
(
  export XDG_CONFIG_HOME=$work/evil
  cd "$work" || exit 1
  got=$(complete_words -s '')
  [[ -e "$work/pwn" || -e "$work/pwn2" ]] && fail "a caption ran as a command"
  for caption in "${captions[@]}"; do
    quoted=$(printf '%q' "$caption")
    grep -qxF -- "$quoted" <<<"$got" || fail "caption '$caption' not offered quoted"
    # The reply, read back as the shell reads the command line, is the caption itself.
    eval "read_back=($quoted)"
    [[ "${read_back[0]-}" == "$caption" ]] || fail "caption '$caption' reads back as '${read_back[0]-}'"
  done
  offers "$(printf '%q' "it's")" -s it
  offers "$(printf '%q' 'two words')" --site = two
  offers "$(printf '%q' "${captions[0]}")" -s '$(t'
  offers '' -s '$(x'
  [[ -e "$work/pwn" ]] && fail "a typed prefix ran as a command"
  exit "$failures"
) || failures=$((failures + $?))

# --cookies offers the files quoted; a folder ends in "/".
mkdir -p "$work/files/a dir" && : >"$work/files/my jar.txt" && : >"$work/files/\$x"
(
  cd "$work/files" || exit 1
  offers 'my\ jar.txt' --cookies my
  offers 'a\ dir/' --cookies = a
  offers '\$x' --cookies '$'
  exit "$failures"
) || failures=$((failures + $?))

if [[ -n "$zsh_file" ]] && command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "the zsh completion does not parse"
fi
if [[ -n "$fish_file" ]] && command -v fish >/dev/null; then
  fish --no-execute "$fish_file" || fail "the fish completion does not parse"
fi

# zsh and fish read the captions as text too: each comes back as written and none runs.
if [[ -n "$zsh_file" ]] && command -v zsh >/dev/null; then
  got=$(cd "$work" && XDG_CONFIG_HOME=$work/evil zsh -f -c '_arguments() { :; }
    _describe() { print -rl -- "${(@P)4}"; }
    words=(kestrelfind-cli)
    source "$1" && _kestrelfind_cli_sites' zsh "$zsh_file")
  for i in "${!captions[@]}"; do
    grep -qxF -- "${captions[i]}:$((94 + i)) evil$i.example.com" <<<"$got" \
      || fail "zsh: caption '${captions[i]}' not offered as written"
  done
  [[ -e "$work/pwn" || -e "$work/pwn2" ]] && fail "zsh: a caption ran as a command"
fi
if [[ -n "$fish_file" ]] && command -v fish >/dev/null; then
  got=$(cd "$work" && XDG_CONFIG_HOME=$work/evil fish --no-config -c 'source $argv[1]; and __kestrelfind_cli_sites' "$fish_file")
  for i in "${!captions[@]}"; do
    grep -qxF -- "${captions[i]}"$'\t'"$((94 + i)) evil$i.example.com" <<<"$got" \
      || fail "fish: caption '${captions[i]}' not offered as written"
  done
  [[ -e "$work/pwn" || -e "$work/pwn2" ]] && fail "fish: a caption ran as a command"
fi

((failures == 0)) && echo "completions: all checks passed"
exit $((failures > 0))
