# Prints, in deb822 form, a deb-src entry for every Debian archive entry of the given apt source
# files, plus the next_suite source suite of the main archive. Reads both forms: deb822 files
# (*.sources) and one-line files (sources.list, *.list), options in brackets included.
#
#   awk -v next_suite=trixie -v codename=bookworm -v debian_uris="$(uris whose Release says Origin: Debian)" \
#       -f deb-src.awk /etc/apt/sources.list /etc/apt/sources.list.d/*
#
# An entry is Debian's when one of its addresses is among debian_uris, as apt knows them from the
# archives' own Release files: a third-party repository for Debian (Docker's, say) has "debian" in
# its address and the release's codename as its suite, and must not be taken for the archive. The
# main archive, whose next_suite is added, is the first Debian entry with the codename as a suite.
#
# Each entry keeps its options (Signed-By and the rest); deb822 field names are case-insensitive,
# so a one-line option becomes the field of the same name, but for the three that differ.

function trimmed_uri(u) { sub(/\/+$/, "", u); return u }

function is_debian(list,   parts, np, i) {
    np = split(list, parts, /[[:space:]]+/)
    for (i = 1; i <= np; i++) if (parts[i] != "" && (trimmed_uri(parts[i]) in debian)) return 1
    return 0
}

function has_word(list, word,   parts, np, i) {
    np = split(list, parts, /[[:space:]]+/)
    for (i = 1; i <= np; i++) if (parts[i] == word) return 1
    return 0
}

function reset() { types = uris = suites = comps = ""; enabled = 1; nopts = 0; last = "" }

function keep() {
    if (!enabled || types !~ /(^|[[:space:]])deb([[:space:]]|$)/ || !is_debian(uris) || suites == "") return
    # An entry that already has its sources needs no copy.
    if (types ~ /(^|[[:space:]])deb-src([[:space:]]|$)/) return
    n++
    e_uris[n] = uris; e_suites[n] = suites; e_comps[n] = comps; e_opts[n] = ""
    for (i = 1; i <= nopts; i++) e_opts[n] = e_opts[n] opts[i] "\n"
}

function option_field(name,   op) {
    op = ""
    if (name ~ /\+$/) { op = "-Add"; sub(/\+$/, "", name) }
    else if (name ~ /-$/) { op = "-Remove"; sub(/-$/, "", name) }
    if (name == "arch") name = "Architectures"
    else if (name == "lang") name = "Languages"
    else if (name == "target") name = "Targets"
    return name op
}

function one_line(line,   rest, o, close_at, parts, np, i, kv) {
    reset()
    sub(/#.*/, "", line)
    if (line !~ /^[[:space:]]*deb[[:space:]]/) return
    types = "deb"
    rest = line
    sub(/^[[:space:]]*deb[[:space:]]+/, "", rest)
    if (substr(rest, 1, 1) == "[") {
        close_at = index(rest, "]")
        if (!close_at) { malformed = malformed FILENAME ":" FNR " "; return }
        o = substr(rest, 2, close_at - 2)
        rest = substr(rest, close_at + 1)
        np = split(o, parts, /[[:space:]]+/)
        for (i = 1; i <= np; i++) {
            if (parts[i] == "") continue
            kv = index(parts[i], "=")
            if (!kv) { malformed = malformed FILENAME ":" FNR " "; return }
            opts[++nopts] = option_field(substr(parts[i], 1, kv - 1)) ": " substr(parts[i], kv + 1)
        }
    }
    np = split(rest, parts, /[[:space:]]+/)
    uris = ""; suites = ""; comps = ""
    for (i = 1; i <= np; i++) {
        if (parts[i] == "") continue
        if (uris == "") uris = parts[i]
        else if (suites == "") suites = parts[i]
        else comps = comps (comps == "" ? "" : " ") parts[i]
    }
    keep()
}

BEGIN {
    reset()
    nd = split(debian_uris, known, /[[:space:]]+/)
    for (i = 1; i <= nd; i++) if (known[i] != "") debian[trimmed_uri(known[i])] = 1
}

FNR == 1 {
    if (!deb822_open) reset()
    if (deb822_open) { keep(); reset() }
    deb822_open = 0
    deb822 = FILENAME ~ /\.sources$/
}

!deb822 { one_line($0); next }

/^[[:space:]]*#/ { next }
/^[[:space:]]*$/ { if (deb822_open) keep(); reset(); deb822_open = 0; next }
/^[[:space:]]/ {
    # A continuation line (an embedded key): it belongs to the field before it.
    if (last == "opt") opts[nopts] = opts[nopts] "\n" $0
    next
}
{
    deb822_open = 1
    colon = index($0, ":")
    key = tolower(substr($0, 1, colon - 1))
    val = substr($0, colon + 1)
    sub(/^[[:space:]]+/, "", val); sub(/[[:space:]]+$/, "", val)
    last = ""
    if (key == "types") types = val
    else if (key == "uris") uris = val
    else if (key == "suites") suites = val
    else if (key == "components") comps = val
    else if (key == "enabled") enabled = (tolower(val) != "no")
    else { opts[++nopts] = substr($0, 1, colon - 1) ": " val; last = "opt" }
}

END {
    if (deb822_open) keep()
    if (malformed != "") { print "malformed one-line entries: " malformed > "/dev/stderr"; exit 1 }
    main_archive = 0
    for (i = 1; i <= n; i++) {
        printf "Types: deb-src\nURIs: %s\nSuites: %s\n", e_uris[i], e_suites[i]
        if (e_comps[i] != "") printf "Components: %s\n", e_comps[i]
        printf "%s\n", e_opts[i]
        if (!main_archive && has_word(e_suites[i], codename)) main_archive = i
    }
    if (main_archive && next_suite != "")
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s\n", e_uris[main_archive], next_suite, e_opts[main_archive]
}
