#!/bin/sh
# The pre-commit hooks' entry (.pre-commit-hooks.yaml): runs the installed
# quillaby-convert with the hook's arguments and the staged files, or says in
# one line how to get it.
if ! command -v quillaby-convert >/dev/null 2>&1; then
    echo "quillaby-convert is not installed: install the quillaby package (make package, then sudo apt install ./build-package/quillaby_*.deb) or build it from a clone (make install PREFIX=\$HOME/.local)" >&2
    exit 1
fi
exec quillaby-convert "$@"
