#!/usr/bin/env bash
# Corvane installed as a user or another project takes it.
#
#   install_test.sh prefix <source> <build> <sanitize ON|OFF> <gui ON|OFF>
#     installs the build into a new prefix, runs the installed cv-sim and
#     cv-mcp from another folder, checks the desktop entry and the file
#     types with the desktop's own tools, builds a project that finds
#     the libraries with find_package(Corvane), and uninstalls again: from
#     a prefix shared with another program, whose files and file types
#     stay, and from one of its own, which is then empty.
#   install_test.sh subdirectory <source>
#     builds a project that adds a copy of the tree with add_subdirectory:
#     no googletest and no npm packages are needed, cv-sim and cv-mcp build.
set -euo pipefail
mode=$1
source=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
jobs=$(bash "$source/tools/build-jobs.sh")
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

consumer_project() { # <folder> <CMakeLists template>
  mkdir -p "$1"
  cp "$here/install/consumer.cpp" "$1/"
  cp "$here/install/$2" "$1/CMakeLists.txt"
}

if [ "$mode" = prefix ]; then
  build=$(cd "$3" && pwd)
  sanitize=$4
  gui=$5
  prefix=$work/prefix
  # Another program's menu entry, file type and icon in the same prefix,
  # as ~/.local holds them.
  mkdir -p "$prefix/share/applications" "$prefix/share/mime/packages" "$prefix/share/icons/hicolor/48x48/apps"
  printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %%f\nMimeType=application/x-other-plan;\n' \
    >"$prefix/share/applications/other.desktop"
  cat >"$prefix/share/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-plan">
    <comment>Other plan</comment>
    <glob pattern="*.other-plan"/>
  </mime-type>
</mime-info>
XML
  cp "$source/cv-gui/data/desktop/corvane.svg" "$prefix/share/icons/hicolor/48x48/apps/other.svg"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install"; }
  for f in bin/cv-sim bin/cv-mcp bin/cv-model-read share/doc/corvane/LICENSE share/doc/corvane/README.md \
           lib/cmake/Corvane/CorvaneConfig.cmake lib/cmake/Corvane/CorvaneConfigVersion.cmake \
           include/cv/edit/session.hpp lib/libcv-edit.a; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
  done

  # The installed programs, run from a folder that is neither the build
  # nor the prefix.
  mkdir -p "$work/elsewhere"
  cd "$work/elsewhere"
  "$prefix/bin/cv-sim" demo out >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; fail "cv-sim demo"; }
  layout=$(find out -name '*.cv-layout.json' | head -n 1)
  [ -n "$layout" ] || fail "cv-sim demo wrote no layout"
  answers=$(printf '%s\n' \
    '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"install-test","version":"1"}}}' \
    '{"jsonrpc":"2.0","id":2,"method":"tools/list"}' | "$prefix/bin/cv-mcp" --sim 127.0.0.1:9)
  echo "$answers" | grep -q '"protocolVersion":"2024-11-05"' || fail "cv-mcp initialize: ${answers:0:400}"
  echo "$answers" | grep -q '"name":"add_piece"' || fail "cv-mcp tools/list: ${answers:0:400}"
  # Every installed program answers its version in one form.
  programs=(cv-sim cv-mcp cv-model-read)
  [ "$gui" = ON ] && programs+=(cv-gui)
  for p in "${programs[@]}"; do
    got=$(DISPLAY= WAYLAND_DISPLAY= "$prefix/bin/$p" --version 2>&1) || fail "$p --version: $got"
    [ "$got" = "$p 0.2.0" ] || fail "$p --version printed: $got"
  done

  if [ "$gui" = ON ]; then
    [ -x "$prefix/bin/cv-gui" ] || fail "cv-gui is not installed"
    entry=$prefix/share/applications/corvane.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
    # The entry starts the installed editor whether or not the prefix's
    # bin is on PATH.
    got=$(grep '^Exec=' "$entry")
    [ "$got" = "Exec=$prefix/bin/cv-gui %f" ] || fail "the entry has $got"
    got=$(grep '^TryExec=' "$entry")
    [ "$got" = "TryExec=$prefix/bin/cv-gui" ] || fail "the entry has $got"
    for size in 16 32 48 64 128 256; do
      png=$prefix/share/icons/hicolor/${size}x${size}/apps/corvane.png
      [ -s "$png" ] || fail "no ${size} px icon"
      file "$png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file -b "$png")"
    done
    [ -s "$prefix/share/icons/hicolor/scalable/apps/corvane.svg" ] || fail "no scalable icon"
    # The desktop's look-ups, in the prefix alone.
    export XDG_DATA_DIRS=$prefix/share XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
    export XDG_CONFIG_DIRS=$work/config-dirs
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID || true
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS"
    echo '{"format_version": 1}' >plan.cv-layout.json
    echo '{"format_version": 1}' >plan.cv-trains.json
    got=$(xdg-mime query filetype plan.cv-layout.json)
    [ "$got" = application/x-corvane-layout ] || fail "plan.cv-layout.json is $got"
    got=$(xdg-mime query filetype plan.cv-trains.json)
    [ "$got" = application/x-corvane-trains ] || fail "plan.cv-trains.json is $got"
    got=$(xdg-mime query default application/x-corvane-layout)
    [ "$got" = corvane.desktop ] || fail "the layout type opens with '$got'"
  fi

  # Another project that finds the installed libraries. The libraries of a
  # sanitizer build need the sanitizers' run time in the program too.
  consumer_project "$work/consumer" find_package.cmake.txt
  flags=()
  if [ "$sanitize" = ON ]; then
    flags=(-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
  fi
  cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "${flags[@]}" \
    >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "find_package(Corvane)"; }
  cmake --build "$work/consumer/build" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "the consumer does not build"; }
  out=$("$work/consumer/build/consumer" "$layout")
  echo "$out" | grep -Eq '^[1-9][0-9]* nodes, [1-9][0-9]* edges$' || fail "the consumer printed: $out"
  echo "installed and found: $out"

  # Uninstalled: no file or folder of Corvane's is left, no cache names it,
  # and the other program's entry still opens its type.
  uninstall() {
    cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log" >&2; fail "uninstall"; }
  }
  uninstall
  left=$(find "$prefix" \( -iname '*corvane*' -o -name '*cv-*' -o -name 'cv' \) -print)
  [ -z "$left" ] || fail "left after uninstalling: $left"
  left=$(find "$prefix" -mindepth 1 -type d -empty -print)
  [ -z "$left" ] || fail "empty folders left after uninstalling: $left"
  left=$(grep -rla -i corvane "$prefix" || true)
  [ -z "$left" ] || fail "files naming Corvane after uninstalling: $left"
  for f in share/applications/other.desktop share/mime/packages/other.xml share/icons/hicolor/48x48/apps/other.svg; do
    [ -f "$prefix/$f" ] || fail "the other program's $f went with Corvane"
  done
  if [ "$gui" = ON ]; then
    got=$(xdg-mime query default application/x-corvane-layout)
    [ -z "$got" ] || fail "after uninstalling the layout type opens with '$got'"
    got=$(xdg-mime query filetype plan.cv-layout.json)
    [ "$got" != application/x-corvane-layout ] || fail "after uninstalling plan.cv-layout.json is still $got"
    echo x >plan.other-plan
    got=$(xdg-mime query filetype plan.other-plan)
    [ "$got" = application/x-other-plan ] || fail "after uninstalling plan.other-plan is $got"
    got=$(xdg-mime query default application/x-other-plan)
    [ "$got" = other.desktop ] || fail "after uninstalling the other type opens with '$got'"
  fi
  # A prefix of Corvane's own is empty again.
  alone=$work/alone
  cmake --install "$build" --prefix "$alone" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install"; }
  uninstall
  left=$(find "$alone" -mindepth 1 -print)
  [ -z "$left" ] || fail "left in a prefix of its own after uninstalling: $left"
  echo "uninstalled: $(tail -n 1 "$work/uninstall.log")"
elif [ "$mode" = subdirectory ]; then
  # The tree as a parent project would vendor it: no build folders, no npm
  # packages, no git.
  mkdir -p "$work/parent/corvane"
  tar -C "$source" --exclude=./build --exclude=./.git --exclude=node_modules --exclude='./build-*' -cf - . |
    tar -C "$work/parent/corvane" -xf -
  consumer_project "$work/parent" add_subdirectory.cmake.txt
  # Paths below the temporary folder are the same each run, so a compiler
  # cache serves a later run.
  export CCACHE_BASEDIR=$work
  # googletest looked up at all would fail the configuration.
  cmake -S "$work/parent" -B "$work/parent/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O0 -g0" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "${launcher[@]}" \
    >"$work/parent.log" 2>&1 || { cat "$work/parent.log" >&2; fail "add_subdirectory: configuring"; }
  # Nor is node: the npm-based tests stay out.
  if grep -q '^CV_NODE' "$work/parent/build/CMakeCache.txt"; then fail "the parent looked for node"; fi
  cmake --build "$work/parent/build" -j "$jobs" --target cv-sim-cli cv-mcp consumer >>"$work/parent.log" 2>&1 ||
    { tail -n 60 "$work/parent.log" >&2; fail "add_subdirectory: building"; }
  "$work/parent/build/corvane/bin/cv-sim" --version | grep -q 0.2.0 || fail "cv-sim --version"
  "$work/parent/build/corvane/bin/cv-mcp" --version | grep -q 0.2.0 || fail "cv-mcp --version"
  mkdir -p "$work/elsewhere" && cd "$work/elsewhere"
  "$work/parent/build/corvane/bin/cv-sim" demo out >/dev/null 2>&1 || fail "cv-sim demo"
  layout=$(find out -name '*.cv-layout.json' | head -n 1)
  out=$("$work/parent/build/consumer" "$layout")
  echo "$out" | grep -Eq '^[1-9][0-9]* nodes, [1-9][0-9]* edges$' || fail "the consumer printed: $out"
  echo "added as a subdirectory: $out"
else
  fail "mode $mode"
fi
