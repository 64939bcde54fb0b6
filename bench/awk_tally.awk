# Connects and transfers per call sign from a BBS log: what a sysop would write by hand in
# place of the analyser. A "C" record opens a connection, with the call sign in columns
# 15-20; the codes "D " and "U " (columns 12-13) inside it are a download and an upload;
# an "X" record or the code "Q " ends it.
#
#   awk -f bench/awk_tally.awk LOG.TXT
{ sub(/\r$/, "") }
substr($0, 1, 1) == "C" {
    call = substr($0, 15, 6)
    gsub(/[ -]+$/, "", call)
    gsub(/^ +/, "", call)
    call = toupper(call)
    connects[call]++
    next
}
call == "" { next }
{ code = substr($0, 12, 2) }
code == "D " { downloads[call]++ }
code == "U " { uploads[call]++ }
substr($0, 1, 1) == "X" || code == "Q " { call = "" }
END {
    for (c in connects)
        printf "%-8s %6d %6d %6d\n", c, connects[c], downloads[c], uploads[c]
}
