# fish completion for kestrelfind-cli: its options, the engines, and the sites that
# `kestrelfind-cli --list-sites` gives (numbers and captions).

function __kestrelfind_cli_sites
    kestrelfind-cli --list-sites 2>/dev/null | while read -l -d \t number page caption domain
        printf '%s\t%s\n' $number "$caption ($domain)"
        printf '%s\t%s\n' $caption "$number $domain"
    end
end

complete -c kestrelfind-cli -s s -l site -x -a '(__kestrelfind_cli_sites)' -d 'The site: number, caption, domain or host'
complete -c kestrelfind-cli -s n -l count -x -a '10 20 30 40 50 60 70 80 90 100' -d 'Results per page'
complete -c kestrelfind-cli -s p -l page -x -d "The engine's page counter"
complete -c kestrelfind-cli -s q -l quick -d 'Quick-search mode: no redirect requests'
complete -c kestrelfind-cli -s e -l engine -x -a 'baidu bing sogou 百度 必应 搜狗' -d 'The engine to ask'
complete -c kestrelfind-cli -l cookies -r -F -d "The engine's cookie jar"
complete -c kestrelfind-cli -l verify -d "Solve the engine's check in a window"
complete -c kestrelfind-cli -l json -d 'One JSON object on stdout'
complete -c kestrelfind-cli -l list-sites -d 'The catalogue, then your sites'
complete -c kestrelfind-cli -l color -x -a 'auto always never' -d 'Colour the listing'
complete -c kestrelfind-cli -l quiet -d 'No progress and no count line'
complete -c kestrelfind-cli -l open -x -d 'Open result N in the browser'
complete -c kestrelfind-cli -l timeout -x -d 'Seconds for each request, 1 to 600'
complete -c kestrelfind-cli -l proxy -x -d 'The proxy of every request'
complete -c kestrelfind-cli -s h -l help -d 'The help'
complete -c kestrelfind-cli -l version -d 'The version'
