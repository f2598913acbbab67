#!/bin/sh
# install_layout_test.sh CMAKE BUILD_DIR SOURCE_DIR APP_ID GUI_BUILT(yes|no)
#
# Installs the build into a temporary prefix and checks the tree as a package
# would ship it: exactly the expected files, the menu entry and AppStream
# metadata valid, the manual pages free of groff warnings, the generated bash
# completion offering the program's real commands, and the installed front end
# finding the installed languages (not the build tree's).
set -eu
cmake=$1 build=$2 source=$3 id=$4 gui=$5

fail() { # File names with blanks stay whole.
mkdir -p "$prefix/names/my setups" && : >"$prefix/names/my car.t5p" && : >"$prefix/names/other.t5p"
got=$(cd "$prefix/names" && bash -c '. "$1"; COMP_WORDS=(t5dsp-cli setup show my); COMP_CWORD=3; _t5dsp_cli
  printf "%s|" "${COMPREPLY[@]}"' - "$completion" | tr '|' '\n' | sort | paste -sd '|')
[ "$got" = "my car.t5p|my setups" ] || fail "completing 'setup show my' offered '$got'"

echo "install_layout: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || fail "$1 is needed for this check: install $2 (scripts/setup does)"; }
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need groff groff-base

prefix=$(mktemp -d "${TMPDIR:-/tmp}/t5dsp-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
prefix=$(cd "$prefix" && pwd -P)
"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

# --- the file list -------------------------------------------------------------
expected="bin/t5dsp-cli
lib/udev/rules.d/60-t5dsp.rules
share/bash-completion/completions/t5dsp-cli
share/doc/t5dsp/changelog.gz
share/doc/t5dsp/copyright
share/man/man1/t5dsp-cli.1.gz"
for lang in "$source"/resources/Lang/*.xml; do
  expected="$expected
share/t5dsp/Lang/$(basename "$lang")"
done
if [ "$gui" = yes ]; then
  expected="$expected
bin/t5dsp
share/applications/$id.desktop
share/metainfo/$id.metainfo.xml
share/man/man1/t5dsp.1.gz
share/icons/hicolor/scalable/apps/$id.svg"
  for size in 16 24 32 48 64 128 256; do
    expected="$expected
share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
fi
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  printf '%s\n' "$expected" >"$prefix/.expected"
  printf '%s\n' "$actual" >"$prefix/.actual"
  diff -u "$prefix/.expected" "$prefix/.actual" >&2 || true
  fail "the installed files differ from the expected list (- expected, + installed)"
fi

# --- the installed front end and its languages ---------------------------------
cli="$prefix/bin/t5dsp-cli"
version=$("$cli" --version) || fail "t5dsp-cli --version failed"
case "$version" in "t5dsp-cli "[0-9]*.[0-9]*.[0-9]*.[0-9]*) ;; *) fail "t5dsp-cli --version printed '$version'" ;; esac
list=$("$cli" lang list) || fail "t5dsp-cli lang list failed"
case "$list" in
  *"\"folders\":[\"$prefix/share/t5dsp/Lang\"]"*) ;;
  *) fail "the installed t5dsp-cli does not read only $prefix/share/t5dsp/Lang: $list" ;;
esac
case "$list" in *'"rejected":[]'*) ;; *) fail "installed languages were rejected: $list" ;; esac
for lang in "$source"/resources/Lang/*.xml; do
  case "$list" in
    *"\"file\":\"$prefix/share/t5dsp/Lang/$(basename "$lang")\""*) ;;
    *) fail "the installed $(basename "$lang") is not listed: $list" ;;
  esac
done

# --- manual pages, menu entry, metadata ----------------------------------------
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# Checked in the build tree as well, so they stay valid before the graphical program ships them.
desktop-file-validate "$build/packaging/$id.desktop" || fail "$id.desktop is not a valid desktop entry"
appstreamcli validate --no-net --pedantic "$build/packaging/$id.metainfo.xml" >"$prefix/.appstream" 2>&1 ||
  { cat "$prefix/.appstream" >&2; fail "$id.metainfo.xml is not valid AppStream metadata"; }
if [ "$gui" = yes ]; then
  "$prefix/bin/t5dsp" --help >/dev/null || fail "the installed t5dsp --help failed"
fi

# --- bash completion: words typed so far -> the words offered --------------------
completion="$prefix/share/bash-completion/completions/t5dsp-cli"
# The commands in the order --help lists them: the first word of each synopsis line.
commands=$("$cli" --help | awk '/^  [a-z]/ && !seen[$1]++ { printf "%s ", $1 }')
while IFS='|' read -r words offered; do
  got=$(bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _t5dsp_cli; echo "${COMPREPLY[*]}"' \
    - "$completion" $words "") || fail "the completion script failed for '$words'"
  [ "$got" = "$offered" ] || fail "completing '$words ' offered '$got', expected '$offered'"
done <<TABLE
t5dsp-cli|${commands}--help --version
t5dsp-cli setup|check new show
t5dsp-cli device|firmware info read reset write
t5dsp-cli lang|check list
t5dsp-cli xover --type|full lowpass highpass bandpass
t5dsp-cli response --setup car.t5p --curve|eq xover combined
t5dsp-cli online link|login register manual tutorial language-pack
TABLE
# Options of a command, including the crossover options that response borrows.
got=$(bash -c '. "$1"; COMP_WORDS=(t5dsp-cli response --lo-); COMP_CWORD=2; _t5dsp_cli; echo "${COMPREPLY[*]}"' - "$completion")
[ "$got" = "--lo-freq --lo-slope" ] || fail "completing 'response --lo-' offered '$got'"

# File names with blanks stay whole.
mkdir -p "$prefix/names/my setups" && : >"$prefix/names/my car.t5p" && : >"$prefix/names/other.t5p"
got=$(cd "$prefix/names" && bash -c '. "$1"; COMP_WORDS=(t5dsp-cli setup show my); COMP_CWORD=3; _t5dsp_cli
  printf "%s|" "${COMPREPLY[@]}"' - "$completion" | tr '|' '\n' | sort | paste -sd '|')
[ "$got" = "my car.t5p|my setups" ] || fail "completing 'setup show my' offered '$got'"

echo "install_layout: $(printf '%s\n' "$expected" | wc -l) files in place, languages found, entry and metadata valid"
