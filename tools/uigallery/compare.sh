#!/bin/sh
# compare.sh UIGALLERY REFERENCES OUT: writes every gallery page under one
# virtual X server, then compares each with its reviewed reference. A page
# passes when at most 1% of its pixels differ by more than 5%.
set -u
gallery=$1 refs=$2 out=$3
rm -rf "$out" && mkdir -p "$out" || exit 1
# The tests' own xvfb-run: parallel tests never race it for a display.
"$(dirname "$0")/../../tests/support/bin/xvfb-run" -s "-screen 0 800x600x24 -nolisten tcp" "$gallery" "$out" >/dev/null || {
    echo "uigallery failed"
    exit 1
}
status=0
count=0
for ref in "$refs"/*.png; do
    name=$(basename "$ref")
    count=$((count + 1))
    if [ ! -f "$out/$name" ]; then
        echo "$name: not written"
        status=1
        continue
    fi
    size=$(identify -format '%w %h' "$ref")
    got=$(identify -format '%w %h' "$out/$name")
    if [ "$size" != "$got" ]; then
        echo "$name: $got, the reference is $size"
        status=1
        continue
    fi
    # compare answers 0 (alike) or 1 (different) with the count on stderr, 2 on an error.
    diff=$(compare -metric AE -fuzz 5% "$ref" "$out/$name" "$out/diff-$name" 2>&1 >/dev/null)
    code=$?
    limit=$(echo "$size" | awk '{ print int($1 * $2 / 100) }')
    within=$(echo "$diff $limit" | awk '$1 ~ /^[0-9.e+]+$/ { print ($1 + 0 <= $2) ? "yes" : "no"; next } { print "no" }')
    if [ $code -gt 1 ] || [ "$within" != yes ]; then
        echo "$name: $diff pixels differ (at most $limit); see $out/diff-$name"
        status=1
    fi
done
for shot in "$out"/*.png; do
    case $(basename "$shot") in diff-*) continue ;; esac
    [ -f "$refs/$(basename "$shot")" ] || { echo "$(basename "$shot"): no reference"; status=1; }
done
[ $count -gt 0 ] || { echo "no references in $refs"; status=1; }
exit $status
