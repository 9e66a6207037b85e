# Bash completion for quillaby-convert: its options, the values of
# --encoding, and file names for the files and the options that take them.

_quillaby_convert() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local encodings='auto utf-8 windows-1252 latin1 iso-8859-2 iso-8859-5 iso-8859-7
        iso-8859-15 windows-1250 windows-1251 koi8-r shift_jis euc-jp iso-2022-jp euc-kr
        gbk gb18030 big5 utf-16le utf-16be'

    # The option whose value is being completed: "--encoding=ut" comes as
    # "--encoding" "=" "ut" when "=" breaks words, as one word when not.
    local option= prefix=
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
    elif [[ $cur == = ]]; then
        option=$prev
        cur=
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == --encoding || $prev == --exclude || $prev == --include || $prev == --output ||
        $prev == -o ]]; then
        option=$prev
    fi
    case $option in
    --encoding)
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$encodings" -- "$cur")
        return
        ;;
    --exclude | --include | --output | -o)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--letters --tags --links --templates --encoding= --count
            --output= -o --in-place --check --recursive -r --follow -L --exclude= --include=
            --quiet -q --verbose -v
            --help -h --version -V' -- "$cur")
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi

    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _quillaby_convert quillaby-convert
