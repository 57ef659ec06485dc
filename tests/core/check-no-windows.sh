#!/usr/bin/env bash
# Fails when a core library refers to a window class of the toolkit. The
# core rooms are compiled without the toolkit's window headers and link
# only its base library; this looks into the archives themselves, so that
# a window class cannot slip in by another way (a stray include path or a
# library that links the whole toolkit).
# Arguments: the core libraries (static archives).
set -euo pipefail
pattern='wx(Window|WindowBase|TopLevelWindow|TopLevelWindowBase|Dialog|DialogBase|Frame|FrameBase|Control|ControlBase|Button|Panel|ScrolledWindow|MessageDialog|ProgressDialog)::|wxMessageBox\('
status=0
for lib in "$@"; do
  found=$(nm -C --undefined-only "$lib" 2>/dev/null | grep -E "$pattern" | sort -u || true)
  if [ -n "$found" ]; then
    echo "$(basename "$lib") uses window classes:"
    echo "$found" | head -n 20
    status=1
  fi
done
exit $status
