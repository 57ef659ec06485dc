#!/usr/bin/env bash
# Fails when a core library refers to a window class of the toolkit. The
# toolkit's "core" library, which the core rooms link for strings, files
# and images, also holds every window class, so the linker alone would let
# a window slip into the core; this check is what keeps it out.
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
