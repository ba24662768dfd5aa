# Sourced by the scripts that run wine: where Debian's wine programs are. Debian keeps
# wineserver out of PATH (it and wine64 live in /usr/lib/wine); elsewhere PATH finds them.
# Gives $wine and a wineserver command that runs the right one.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || echo wine)
wineserver_path=/usr/lib/wine/wineserver
[ -x "$wineserver_path" ] || wineserver_path=$(command -v wineserver || echo wineserver)
wineserver() { "$wineserver_path" "$@"; }
