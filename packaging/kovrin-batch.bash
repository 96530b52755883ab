# bash completion for kovrin-batch: its options, files (*.s24, *.hex, *.ihx, *.bin images,
# *.cmd scripts) and serial ports after --port.

# The speeds of the b<speed> arguments (b56700 selects 57600 too); --baud takes any.
_kovrin_batch_speeds="2400 4800 7200 9600 14400 19200 28800 38400 57600 115200 187500 230400
460800 500000 921600 1000000 1500000"

_kovrin_batch_ports() {
    local p
    for p in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*; do
        [[ -e $p ]] && printf '%s\n' "$p"
    done
}

_kovrin_batch() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --port)
            COMPREPLY=($(compgen -W "$(_kovrin_batch_ports)" -- "$cur"))
            return ;;
        --log | --trace | --pubkey | --sign-key)
            _filedir
            return ;;
        --keygen)
            _filedir -d
            return ;;
        --verify)
            _filedir txt
            return ;;
        --baud)
            COMPREPLY=($(compgen -W "$_kovrin_batch_speeds" -- "$cur"))
            return ;;
        --timeout)
            COMPREPLY=($(compgen -W "290 500 1000" -- "$cur"))
            return ;;
        --progress)
            COMPREPLY=($(compgen -W "auto plain none" -- "$cur"))
            return ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        local opts
        opts=$(_parse_help "$1")
        [[ -n $opts ]] || opts="--port= --baud= --timeout= --rtscts --log= --verify= --pubkey= --sign-key= --keygen= --operator= --trace= --base= --readback --read-request= --read-max= --request= --check --wait-port= --ports= --json= --list-ports --progress= --quiet --help --version"
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    COMPREPLY=($(compgen -W "COM1 COM2 COM3 COM4 $(printf 'b%s ' $_kovrin_batch_speeds)b56700 m0 m1 m2" -- "$cur"))
    _filedir '@(s24|S24|hex|HEX|ihx|IHX|bin|BIN|cmd|CMD)'
} &&
    complete -F _kovrin_batch kovrin-batch
