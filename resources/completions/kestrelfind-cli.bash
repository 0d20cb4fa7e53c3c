# bash completion for kestrelfind-cli: its options, the engines, and the sites that
# `kestrelfind-cli --list-sites` gives (numbers and captions).

_kestrelfind_cli_sites()
{
    "$1" --list-sites 2>/dev/null | while IFS=$'\t' read -r number _ caption _; do
        printf '%s\n%s\n' "$number" "$caption"
    done
}

_kestrelfind_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--site=x" reaches here as the words "--site", "=" and "x"; "--site=" as "--site" and "=".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local IFS=$'\n'
    local words
    case $prev in
    -s | --site)
        words=$(_kestrelfind_cli_sites "${COMP_WORDS[0]}")
        ;;
    -e | --engine)
        words=$'baidu\nbing\nsogou\n百度\n必应\n搜狗'
        ;;
    -n | --count)
        words=$'10\n20\n30\n40\n50\n60\n70\n80\n90\n100'
        ;;
    --color)
        words=$'auto\nalways\nnever'
        ;;
    --cookies)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    -p | --page | --open | --timeout | --proxy)
        COMPREPLY=()
        return
        ;;
    *)
        [[ $cur == -* ]] || { COMPREPLY=(); return; }
        words=$'-s\n--site\n-n\n--count\n-p\n--page\n-q\n--quick\n-e\n--engine\n--cookies\n--verify\n--json'
        words+=$'\n--list-sites\n--color\n--quiet\n--open\n--timeout\n--proxy\n-h\n--help\n--version'
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _kestrelfind_cli kestrelfind-cli
