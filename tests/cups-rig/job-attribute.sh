#!/bin/sh
# job-attribute.sh JOB NAME
# Prints the value of the job attribute NAME (job-name, say) of job JOB of
# the private CUPS server named by $CUPS_SERVER (a socket path, as
# start-private-cups.sh prints). Exits 3 when the server cannot tell it.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 JOB NAME" >&2; exit 3; }
case $2 in *[!a-z-]*|"") echo "job-attribute: $2 is no attribute name" >&2; exit 3 ;; esac
case ${CUPS_SERVER:-} in /*) ;; *) echo "job-attribute: CUPS_SERVER must be the rig's socket path" >&2; exit 3 ;; esac
command -v ipptool >/dev/null 2>&1 || { echo "job-attribute: ipptool missing: apt-get install cups-ipp-utils" >&2; exit 3; }
TEST=$(mktemp "${TMPDIR:-/tmp}/get-job-attribute.XXXXXX")
trap 'rm -f "$TEST"' EXIT
# The attribute's name is written in: ipptool expands no variable in DISPLAY.
cat >"$TEST" <<T
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri \$uri
  ATTR integer job-id \$job
  ATTR name requesting-user-name \$user
  ATTR keyword requested-attributes $2
  STATUS successful-ok
  DISPLAY $2
}
T
URI="ipp://$(printf %s "$CUPS_SERVER" | sed 's,/,%2F,g')/printers/testq"
rc=0; out=$(ipptool -c -d job="$1" "$URI" "$TEST" 2>&1) || rc=$?
[ $rc -eq 0 ] || { echo "job-attribute: Get-Job-Attributes for job $1 failed: $out" >&2; exit 3; }
# ipptool -c writes CSV: a value with a comma or a quote comes quoted.
printf '%s\n' "$out" | tail -n 1 | sed -e 's/^"\(.*\)"$/\1/' -e 's/""/"/g'
