# Bash completion for quillaby-convert: its options, the values of
# --encoding, and file names.

_quillaby_convert() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local encodings='utf-8 windows-1252'

    # "=" is a word of its own to bash: "--encoding=ut" comes as
    # "--encoding" "=" "ut".
    if [[ $prev == --encoding || $cur == = && $prev == --encoding ]]; then
        [[ $cur == = ]] && cur=
        mapfile -t COMPREPLY < <(compgen -W "$encodings" -- "$cur")
        return
    fi
    if [[ $prev == = && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 2]} == --encoding ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$encodings" -- "$cur")
        return
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--letters --tags --links --encoding= --count
            --in-place --check --recursive --quiet --help --version' -- "$cur")
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi

    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _quillaby_convert quillaby-convert
