# bash completion for kestrelfind-cli: its options, the engines, and the sites that
# `kestrelfind-cli --list-sites` gives (numbers and captions).

_kestrelfind_cli_sites()
{
    "$1" --list-sites 2>/dev/null | while IFS=$'\t' read -r number _ caption _; do
        printf '%s\n%s\n' "$number" "$caption"
    done
}

# COMPREPLY: the lines of $1 that begin with the text $2, each quoted for the command line. The
# lines are never expanded: a caption is the user's own text, "$(...)" and "~" included.
_kestrelfind_cli_offer()
{
    # The program writes UTF-8, whatever the locale: %q leaves its characters as they are.
    local line LC_ALL=C.UTF-8
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line && $line == "$2"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done <<<"$1"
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
    # After "--" every word is a keyword.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && { COMPREPLY=(); return; }
    done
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
        # The names quoted as typed: a blank or a "$" in a name stays part of it; folders end in
        # "/" so that the name can go on.
        local name
        COMPREPLY=()
        while IFS= read -r name; do
            [[ -d $name ]] && name+=/
            COMPREPLY+=("$(printf '%q' "$name")")
        done < <(compgen -f -- "$cur")
        [[ ${COMPREPLY[0]-} == */ ]] && compopt -o nospace 2>/dev/null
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
    _kestrelfind_cli_offer "$words" "$cur"
}

complete -F _kestrelfind_cli kestrelfind-cli
