#!/usr/bin/env bash
#| dfu-util_simulator.sh - stands in for dfu-util 0.11 and a simulated flash unit
#|
#| Usage:
#|   dfu-util_simulator.sh --dfu-util-command VERB [--fast-progress] ARGS...
#|   dfu-util_simulator.sh --help
#|
#| VERB names the operation; ARGS are exactly what dfu-util would receive and
#| are checked the way dfu-util checks them (vendor, alternate setting, address
#| and length against the simulated memory).
#|   version                 -V                                   the banner
#|   list                    -d 0483 -l                           the listing
#|   upload_OTP              -d 0483 -a 2 -s 0x1FFF7800:512 -U FILE
#|   upload_FW               -d 0483 -a 0 -s 0x08000000:N -U FILE
#|   download_FW             -d 0483 -a 0 -s 0x08000000:leave -D FILE
#|   setup_prepared_config   NAME      reset the state to a prepared configuration
#|   list_prepared_configs             print the configuration names, one a line
#|   show_state                        describe the current state
#|
#| --fast-progress makes every transfer immediate and lets a unit that left the
#| bootloader (":leave") come back after 1 s instead of 5 s.
#|
#| Simulated unit: alt 0 internal flash, 1 MiB at 0x08000000; alt 1 option
#| bytes, 16 at 0x1FFFC000; alt 2 OTP, 512 (+16 lock bytes) at 0x1FFF7800;
#| alt 3 device feature, 4 at 0xFFFF0000. Unused memory reads as 0xFF.
#| A read of a chunk that runs past the end of the memory stalls.
#|
#| Failures, as dfu-util 0.11 has them:
#|   An upload creates its file (never replacing one) once the unit is open and
#|   before it looks at -s, so a bad -s, an unreadable address or a stall leave
#|   the file behind, holding what arrived before (often nothing). No unit,
#|   several units, no matching alternate setting or an existing file leave none.
#|   A stall (upload or download) ends standard output in the middle of the
#|   progress line, without a line feed, and leaves the unit in dfuERROR: the
#|   next upload or download run against it reports that state, clears it and
#|   asks again (three more lines on standard output); listings do not see it.
#|
#| Environment:
#|   VELANTO_SIM_DIR     private state directory (mode 0700, owned by you);
#|                       default ${XDG_RUNTIME_DIR:-/tmp}/velanto-simulator-UID.
#|                       Created on first use with the configuration "upgrade".
#|   VELANTO_SIM_IMAGES  directory of the images the configurations load;
#|                       default: images/ beside this script, made by the
#|                       build target simulator_images.
#|   VELANTO_SIM_RETURN_DELAY_MS  overrides the time a unit stays away after
#|                       ":leave" (milliseconds).
#|   VELANTO_SIM_FAST    1: every call behaves as if --fast-progress were given
#|                       (for callers that cannot add it, like the program);
#|                       0 or empty: only --fast-progress counts.
#|   VELANTO_SIM_CALL_LOG  when set, a file to which every call appends one line:
#|                       the verb and the arguments after --fast-progress.
#|
#| Exit codes: 0 success; dfu-util's codes otherwise: 64 bad command line,
#| 66 download file missing, 73 upload file exists or cannot be created,
#| 74 no unit, several units, transfer error or missing images;
#| 3 unknown prepared configuration; 77 state directory refused.
#|
#| Prepared configurations (setup_prepared_config NAME):
#|   upgrade           Kal-40 unit (OTP type 3), firmware C1: needs the upgrade (default)
#|   current           Kal-40 unit holding exactly the program's image (C2)
#|   differs           Kal-40 unit, firmware C2 with one byte changed: verification fails
#|   other-product     J9 unit (OTP type 43) with its own firmware
#|   blank-otp         never programmed OTP block, firmware C1
#|   blank-unit        never programmed OTP block, erased flash
#|   erased-flash      Kal-40 unit (OTP type 3), erased flash
#|   foreign-firmware  Kal-40 unit (OTP type 3) running firmware built for type 43
#|   no-unit           nothing attached
#|   two-units         two Kal-40 units with firmware C1
#|   three-lines       Kal-40 unit listed with three lines only (invalid listing)
#|   unknown-serial    Kal-40 unit whose serial cannot be read (serial="UNKNOWN")
#|   otp-read-fails    Kal-40 unit, firmware C1; reading the OTP block exits 74
#|   download-fails    Kal-40 unit, firmware C1; downloads exit 74, flash unchanged
#|   access-denied     Kal-40 unit, firmware C1, that this user may not open (no udev rule)
#|   leave-resets      Kal-40 unit, firmware C1, that resets on the status request after the leave, as ST's bootloader does: a good download exits 74 after "File downloaded successfully"
#|   another-unit      another Kal-40 unit (serial 3377385B3233), firmware C1: set up while a written unit is away, it takes that unit's place

set -u -o pipefail
export LC_ALL=C
# The state is private; the files the caller asks for get the caller's umask.
caller_umask=$(umask)
umask 077

readonly EX_USAGE=64 EX_NOINPUT=66 EX_CANTCREAT=73 EX_IOERR=74 EX_NOPERM=77
readonly EXIT_UNKNOWN_CONFIG=3

script_path="${BASH_SOURCE[0]}"
script_dir="$(cd -- "$(dirname -- "$script_path")" && pwd)"
readonly me="dfu-util_simulator.sh"
readonly images_dir="${VELANTO_SIM_IMAGES:-$script_dir/images}"
readonly state_dir="${VELANTO_SIM_DIR:-${XDG_RUNTIME_DIR:-/tmp}/velanto-simulator-$(id -u)}"
readonly state_marker=".velanto-simulator-state"

readonly flash_size=$((1024 * 1024))
readonly transfer_size=2048
readonly vendor=0x0483 product=0xdf11
readonly configs=(upgrade current differs other-product blank-otp blank-unit erased-flash
    foreign-firmware no-unit two-units three-lines unknown-serial otp-read-fails download-fails
    access-denied leave-resets another-unit)

fast=0

# --- messages ---------------------------------------------------------------

# dfu-util's own error lines (err/warnx style).
dfu_warn() { printf 'dfu-util: %s\n' "$1" >&2; }
dfu_fail() {
    dfu_warn "$2"
    exit "$1"
}
# The simulator's own complaints, which real dfu-util would not make.
sim_fail() {
    printf '%s: %s\n' "$me" "$2" >&2
    exit "$1"
}

usage() { sed -n 's/^#| \{0,1\}//p' -- "$script_path"; }

dfu_usage_error() {
    printf 'Usage: dfu-util [options] ...\n  (simulated by %s; see its header)\n' "$me" >&2
    exit "$EX_USAGE"
}

print_banner() {
    printf 'dfu-util 0.11\n\n'
    printf 'Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n'
    printf 'Copyright 2010-2021 Tormod Volden and Stefan Schmidt\n'
    printf 'This program is Free Software and has ABSOLUTELY NO WARRANTY\n'
    printf 'Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n'
}

# --- time -------------------------------------------------------------------

now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    now=$((10#$t / 1000))
}

sleep_ms() {
    ((fast || $1 <= 0)) && return 0
    sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
}

# --- numbers ----------------------------------------------------------------

# Parses an unsigned number the way strtoul(s, 0) reads a whole word;
# sets $number, fails for anything else.
parse_c_number() {
    local s=$1
    if [[ $s =~ ^0[xX][0-9a-fA-F]{1,15}$ ]]; then
        number=$((16#${s:2}))
    elif [[ $s =~ ^0[0-7]{0,20}$ ]]; then
        number=$((8#${s}))
    elif [[ $s =~ ^[1-9][0-9]{0,17}$ ]]; then
        number=$((10#$s))
    else
        return 1
    fi
}

hex8() { printf '0x%08x' "$1"; }

# --- the simulated unit's memory map ------------------------------------------

# Sets alt_name, alt_label, mem_base, mem_size, mem_file, layout_warnings and
# segments (start size pagesize memtype; memtype bits 1 read, 2 erase, 4 write).
alt_facts() {
    case $1 in
    0)
        alt_name='@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg'
        alt_label='Internal Flash  '
        mem_base=$((0x08000000)) mem_size=$flash_size mem_file=flash.bin layout_warnings=0
        segments=("$((0x08000000)) $((0x10000)) $((0x4000)) 7"
            "$((0x08010000)) $((0x10000)) $((0x10000)) 7"
            "$((0x08020000)) $((0xE0000)) $((0x20000)) 7")
        ;;
    1)
        alt_name='@Option Bytes  /0x1FFFC000/01*016 e'
        alt_label='Option Bytes  '
        mem_base=$((0x1FFFC000)) mem_size=16 mem_file=option_bytes.bin layout_warnings=1
        segments=("$((0x1FFFC000)) 16 16 5")
        ;;
    2)
        alt_name='@OTP Memory /0x1FFF7800/01*512 e,01*016 e'
        alt_label='OTP Memory '
        mem_base=$((0x1FFF7800)) mem_size=528 mem_file=otp.bin layout_warnings=2
        segments=("$((0x1FFF7800)) 512 512 5" "$((0x1FFF7A00)) 16 16 5")
        ;;
    3)
        alt_name='@Device Feature/0xFFFF0000/01*004 e'
        alt_label='Device Feature'
        mem_base=$((0xFFFF0000)) mem_size=4 mem_file=device_feature.bin layout_warnings=1
        segments=("$((0xFFFF0000)) 4 4 5")
        ;;
    *) return 1 ;;
    esac
}

# Finds the segment holding address $1 in the current alt's layout;
# sets seg_start seg_end seg_page seg_type.
find_segment() {
    local s start size page type
    for s in "${segments[@]}"; do
        read -r start size page type <<<"$s"
        if (($1 >= start && $1 < start + size)); then
            seg_start=$start seg_end=$((start + size - 1)) seg_page=$page seg_type=$type
            return 0
        fi
    done
    return 1
}

# dfu-util parses the layout of every alt it works on and complains about
# the blank multiplier in "01*512 e".
print_layout_parse() {
    local i
    for ((i = 0; i < layout_warnings; i++)); do
        dfu_warn "Non-valid multiplier ' ', assuming bytes"
    done
    printf 'DfuSe interface name: "%s"\n' "$alt_label"
}

# --- progress -----------------------------------------------------------------

last_progress=-1 last_second=-1

# dfu-util draws the bar again when its value or the clock's second has changed.
progress_bar() {
    local desc=$1 curr=$2 max=$3 progress bar='' second=${EPOCHREALTIME%[.,]*}
    ((max < curr)) && max=$((curr + 1))
    ((max == 0 && curr == 0)) && max=1
    progress=$((25 * curr / max))
    ((progress > 25)) && progress=25
    ((progress == last_progress && second == last_second)) && return 0
    last_progress=$progress last_second=$second
    printf -v bar '%*s' "$progress" ''
    bar=${bar// /=}
    printf -v bar '%-25s' "$bar"
    printf '\r%s\t[%s] %3d%% %12d bytes' "$desc" "$bar" $((100 * curr / max)) "$curr"
    ((progress == 25)) && printf '\n%s done.\n' "$desc"
    return 0
}

# Shows dfu-util's progress for a transfer of $2 bytes in chunks of $3 that
# takes $4 ms. $5 is the first value reported inside the loop: 0 when the
# bar is drawn before each chunk (erase, download), $3 when after it (upload).
# $6, when given, is where the unit's memory ends: the first chunk that runs
# past it stalls, and run_progress returns 1 (uploads only).
run_progress() {
    local desc=$1 total=$2 chunk=$3 duration=$4 first=$5 stop=${6:--1} value start
    now_ms
    start=$now
    progress_bar "$desc" 0 1
    for ((value = first; value < total; value += chunk)); do
        if ((stop >= 0 && value > stop)); then
            return 1
        fi
        # Time passes chunk by chunk, so that the clock redraws the bar as it does dfu-util's;
        # each wait is measured from the start, so that the sleeps' own cost is not added.
        sleep_until $((start + duration * value / total))
        progress_bar "$desc" "$value" "$total"
    done
    ((stop >= 0 && total > stop)) && return 1
    sleep_until $((start + duration))
    progress_bar "$desc" "$total" "$total"
}

# Sleeps until the clock (now_ms) reaches $1, unless that is less than 10 ms away.
sleep_until() {
    ((fast)) && return 0
    now_ms
    (($1 - now >= 10)) && sleep_ms $(($1 - now))
    return 0
}

# --- state directory ------------------------------------------------------------

check_state_dir() {
    local mode
    if [[ -L $state_dir ]]; then
        sim_fail "$EX_NOPERM" "refusing state directory \"$state_dir\": it is a symbolic link"
    fi
    if [[ ! -e $state_dir ]]; then
        mkdir -m 700 -- "$state_dir" 2>/dev/null ||
            sim_fail "$EX_NOPERM" "cannot create state directory \"$state_dir\""
    fi
    if [[ -L $state_dir || ! -d $state_dir ]]; then
        sim_fail "$EX_NOPERM" "refusing state directory \"$state_dir\": not a directory"
    fi
    if [[ ! -O $state_dir ]]; then
        sim_fail "$EX_NOPERM" "refusing state directory \"$state_dir\": not owned by you"
    fi
    mode=$(stat -c %a -- "$state_dir") || sim_fail "$EX_NOPERM" "cannot read \"$state_dir\""
    if [[ $mode != 700 ]]; then
        sim_fail "$EX_NOPERM" "refusing state directory \"$state_dir\": mode $mode, not 700"
    fi
    if [[ ! -e $state_dir/$state_marker ]]; then
        # Only an empty directory becomes a state directory, so a mistyped
        # VELANTO_SIM_DIR never gets files written among someone's own.
        if [[ -n $(ls -A -- "$state_dir") ]]; then
            sim_fail "$EX_NOPERM" "refusing state directory \"$state_dir\": not empty and not a simulator state"
        fi
        printf 'velanto dfu-util simulator state\n' >"$state_dir/$state_marker" ||
            sim_fail "$EX_IOERR" "cannot write to \"$state_dir\""
    fi
}

lock_fd=''

# Serialises changes of the state; a second call while locked does nothing.
lock_state() {
    [[ -n $lock_fd ]] && return 0
    exec {lock_fd}>>"$state_dir/lock" || sim_fail "$EX_IOERR" "cannot lock \"$state_dir\""
    flock "$lock_fd"
}

# Makes sure a configuration is set up; the first use gets "upgrade".
ensure_state() {
    check_state_dir
    if [[ ! -f $state_dir/config ]]; then
        lock_state
        [[ -f $state_dir/config ]] || setup_config upgrade
    fi
}

read_file() { # file -> $content (first line, empty when missing)
    content=''
    [[ -f $1 ]] && IFS= read -r content <"$1"
    return 0
}

# Lists the unit directories whose unit is attached now, in order.
attached_units() {
    local dir away
    units=()
    now_ms
    for dir in "$state_dir"/units/*/; do
        [[ -d $dir ]] || continue
        dir=${dir%/}
        read_file "$dir/away_until_ms"
        away=${content:-0}
        ((now >= away)) && units+=("$dir")
    done
    return 0
}

# --- images and prepared configurations ------------------------------------------

require_image() {
    local path="$images_dir/$1"
    if [[ ! -f $path ]]; then
        printf '%s: simulator image "%s" is missing.\n' "$me" "$path" >&2
        printf '%s: build the images with: cmake --build <build dir> --target simulator_images\n' "$me" >&2
        printf '%s: (or point VELANTO_SIM_IMAGES at a directory holding them)\n' "$me" >&2
        exit "$EX_IOERR"
    fi
}

# Writes $2 bytes of 0xFF (erased memory) to standard output.
erased_bytes() {
    head -c "$1" /dev/zero | tr '\0' '\377'
}

# Fills memory file $1 of $2 bytes with image $3 (or nothing) and 0xFF after it.
fill_memory() {
    local file=$1 size=$2 image=${3:-} used=0
    if [[ -n $image ]]; then
        used=$(stat -c %s -- "$image") || exit "$EX_IOERR"
        ((used <= size)) || sim_fail "$EX_IOERR" "image \"$image\" is larger than the memory ($size bytes)"
    fi
    {
        [[ -n $image ]] && cat -- "$image"
        erased_bytes $((size - used))
    } >"$file" || sim_fail "$EX_IOERR" "cannot write \"$file\""
}

# make_unit DIR SERIAL DEVNUM PATH ALTS OTP_IMAGE FLASH_IMAGE(or empty)
make_unit() {
    local dir=$1 otp_image=$images_dir/$6 flash_image=''
    [[ -n $7 ]] && flash_image=$images_dir/$7
    mkdir -p -- "$dir" || sim_fail "$EX_IOERR" "cannot create \"$dir\""
    printf '%s\n' "$2" >"$dir/serial"
    printf '%s\n' "$3" >"$dir/devnum"
    printf '%s\n' "$4" >"$dir/path"
    printf '%s\n' "$5" >"$dir/alts"
    # The OTP area: the 512-byte block, then its 16 lock bytes.
    local otp_size
    otp_size=$(stat -c %s -- "$otp_image") || exit "$EX_IOERR"
    ((otp_size <= 512)) || sim_fail "$EX_IOERR" "OTP image \"$otp_image\" is larger than 512 bytes"
    fill_memory "$dir/otp.bin" 528 "$otp_image"
    fill_memory "$dir/flash.bin" "$flash_size" "$flash_image"
    fill_memory "$dir/option_bytes.bin" 16
    fill_memory "$dir/device_feature.bin" 4
}

config_description() {
    sed -n "s/^#|   $1 \{1,\}//p" -- "$script_path"
}

# Sets otp, flash, count, serial and alts for configuration $1; fails when unknown.
config_facts() {
    otp=otp-MORV.bin flash=firmware-C1.bin count=1 serial=206D32A3524E alts='3 2 1 0' faults=''
    case $1 in
    upgrade) ;;
    current) flash=firmware-C2.bin ;;
    differs) flash=firmware-C2-changed.bin ;;
    other-product) otp=otp-NESK.bin flash=firmware-NESK.bin ;;
    blank-otp) otp='otp-blank.bin' ;;
    blank-unit) otp='otp-blank.bin' flash='' ;;
    erased-flash) flash='' ;;
    foreign-firmware) flash=firmware-NESK.bin ;;
    no-unit) count=0 ;;
    two-units) count=2 ;;
    three-lines) alts='2 1 0' ;;
    unknown-serial) serial=UNKNOWN ;;
    otp-read-fails) faults=upload_alt_2 ;;
    download-fails) faults=download ;;
    access-denied) faults=access_denied ;;
    leave-resets) faults=leave_resets ;;
    another-unit) serial=3377385B3233 ;;
    *) return 1 ;;
    esac
}

setup_config() {
    local name=$1 i
    config_facts "$name" || {
        printf '%s: unknown prepared configuration "%s"; known: %s\n' "$me" "$name" "${configs[*]}" >&2
        exit "$EXIT_UNKNOWN_CONFIG"
    }
    require_image "$otp"
    [[ -n $flash ]] && require_image "$flash"
    rm -rf -- "$state_dir/units" "$state_dir/config" "$state_dir/faults"
    mkdir -- "$state_dir/units" || sim_fail "$EX_IOERR" "cannot create \"$state_dir/units\""
    local serials=("$serial" 3377385B3233)
    for ((i = 1; i <= count; i++)); do
        make_unit "$state_dir/units/$i" "${serials[i - 1]}" $((11 + i)) "1-1.$((i + 1))" \
            "$alts" "$otp" "$flash"
    done
    printf '%s\n' "$faults" >"$state_dir/faults"
    printf '%s\n' "$name" >"$state_dir/config"
}

has_fault() {
    local word words
    read_file "$state_dir/faults"
    read -ra words <<<"$content"
    for word in "${words[@]}"; do
        [[ $word == "$1" ]] && return 0
    done
    return 1
}

# --- dfu-util's command line ----------------------------------------------------

mode=none
match_vendor=-1 match_product=-1 match_alt=-1 match_alt_name='' match_serial='' match_path=''
file_name='' dfuse_options='' have_dfuse=0
dfuse_address_present=0 dfuse_address=0 dfuse_length=0 dfuse_leave=0

# The hexadecimal start of $1, or $2 when it has none (dfu-util's matching).
parse_match_value() {
    if [[ $1 == '*'* ]]; then
        match_value=-1
    elif [[ $1 == -* ]]; then
        match_value=$((0x10000))
    elif [[ $1 =~ ^([0-9a-fA-F]{1,8}) ]]; then
        match_value=$((16#${BASH_REMATCH[1]}))
    else
        match_value=$2
    fi
}

parse_device_option() {
    local vendor_product=${1%%,*} product_part=''
    [[ $vendor_product == *:* ]] && product_part=${vendor_product#*:}
    parse_match_value "$vendor_product" -1
    match_vendor=$match_value
    if [[ $vendor_product == *:* ]]; then
        parse_match_value "$product_part" -1
        match_product=$match_value
    fi
}

set_option() { # letter value
    case $1 in
    V) mode=version ;;
    l) mode=list ;;
    d) parse_device_option "$2" ;;
    a)
        if parse_c_number "$2"; then
            match_alt=$number match_alt_name=''
        else
            match_alt=-1 match_alt_name=$2
        fi
        ;;
    S) match_serial=$2 ;;
    p) match_path=$2 ;;
    U) mode=upload file_name=$2 ;;
    D) mode=download file_name=$2 ;;
    s) dfuse_options=$2 have_dfuse=1 ;;
    v) ;; # verbosity changes nothing in the simulation
    esac
}

parse_dfu_args() {
    local arg letter value long positional=()
    while (($#)); do
        arg=$1
        shift
        case $arg in
        --) positional+=("$@") && break ;;
        --*)
            long=${arg#--} value=''
            local has_value=0
            if [[ $long == *=* ]]; then
                value=${long#*=} long=${long%%=*} has_value=1
            fi
            case $long in
            version) letter=V ;; list) letter=l ;; verbose) letter=v ;;
            device) letter=d ;; alt | altsetting) letter=a ;; serial) letter=S ;; path) letter=p ;;
            upload) letter=U ;; download) letter=D ;; dfuse-address) letter=s ;;
            help) usage && exit 0 ;;
            *)
                dfu_warn "unrecognized option '--$long'"
                dfu_usage_error
                ;;
            esac
            if [[ $letter == [daSpUDs] && $has_value == 0 ]]; then
                (($#)) || {
                    dfu_warn "option '--$long' requires an argument"
                    dfu_usage_error
                }
                value=$1
                shift
            fi
            set_option "$letter" "$value"
            ;;
        -?*)
            local rest=${arg#-}
            while [[ -n $rest ]]; do
                letter=${rest:0:1} rest=${rest:1}
                case $letter in
                V | l | v) set_option "$letter" '' ;;
                d | a | S | p | U | D | s)
                    if [[ -n $rest ]]; then
                        value=$rest rest=''
                    elif (($#)); then
                        value=$1
                        shift
                    else
                        dfu_warn "option requires an argument -- '$letter'"
                        dfu_usage_error
                    fi
                    set_option "$letter" "$value"
                    ;;
                h) usage && exit 0 ;;
                e | E | c | i | t | Z | R | w | n)
                    sim_fail "$EX_USAGE" "option -$letter is not simulated"
                    ;;
                *)
                    dfu_warn "invalid option -- '$letter'"
                    dfu_usage_error
                    ;;
                esac
            done
            ;;
        *) positional+=("$arg") ;;
        esac
    done
    if ((${#positional[@]})); then
        printf 'Error: Unexpected argument: %s\n\n' "${positional[0]}" >&2
        dfu_usage_error
    fi
}

# Parses -s ADDRESS[:MODIFIER...]; sets dfuse_address(_present), dfuse_length, dfuse_leave.
parse_dfuse_options() {
    local options=$1 word
    if [[ $options != :* ]]; then
        word=${options%%:*}
        parse_c_number "$word" || dfu_fail "$EX_USAGE" "Invalid dfuse address: $options"
        dfuse_address=$number dfuse_address_present=1
        options=${options:${#word}}
    fi
    while [[ -n $options ]]; do
        if [[ $options == :* ]]; then
            options=${options:1}
            continue
        fi
        word=${options%%:*}
        case $word in
        leave) dfuse_leave=1 ;;
        force | unprotect | mass-erase | will-reset)
            sim_fail "$EX_USAGE" "dfuse modifier \"$word\" is not simulated"
            ;;
        *)
            parse_c_number "$word" || dfu_fail "$EX_USAGE" "Invalid dfuse modifier: $options"
            dfuse_length=$number
            ;;
        esac
        options=${options:${#word}}
    done
}

# --- operations ----------------------------------------------------------------------

# Collects the alternate settings that dfu-util's filters let through:
# entries "unitdir alt".
probe_interfaces() {
    local dir alt alts serial unit_path
    interfaces=()
    attached_units
    ((match_vendor >= 0 && match_vendor != vendor)) && return 0
    ((match_product >= 0 && match_product != product)) && return 0
    for dir in "${units[@]}"; do
        # The USB path is known without opening the unit.
        read_file "$dir/path"
        unit_path=$content
        [[ -n $match_path && $match_path != "$unit_path" ]] && continue
        refuses_open "$dir" && continue
        read_file "$dir/serial"
        serial=$content
        read_file "$dir/alts"
        read -ra alts <<<"$content"
        for alt in "${alts[@]}"; do
            alt_facts "$alt" || continue
            ((match_alt >= 0 && match_alt != alt)) && continue
            # Open now, dfu-util reads the serial (string 3); it warns when it cannot, and
            # only then filters by the serial and the alternate's name.
            [[ $serial == UNKNOWN ]] && dfu_warn "Failed to retrieve string descriptor 3"
            [[ -n $match_alt_name && $match_alt_name != "$alt_name" ]] && continue
            [[ -n $match_serial && $match_serial != "$serial" ]] && continue
            interfaces+=("$dir $alt")
        done
    done
}

# dfu-util opens a unit that its vendor, product and alternate filters let through before it
# reads the serial; when the user may not open it, it warns once for the unit and leaves it out.
refuses_open() {
    local alt alts
    has_fault access_denied || return 1
    read_file "$1/alts"
    read -ra alts <<<"$content"
    for alt in "${alts[@]}"; do
        if ((match_alt < 0 || match_alt == alt)); then
            read_file "$1/devnum"
            dfu_warn "Cannot open DFU device 0483:df11 found on devnum $content (LIBUSB_ERROR_ACCESS)"
            return 0
        fi
    done
    return 1
}

do_list() {
    local entry dir alt serial devnum path
    for entry in "${interfaces[@]}"; do
        read -r dir alt <<<"$entry"
        alt_facts "$alt"
        read_file "$dir/serial" && serial=$content
        read_file "$dir/devnum" && devnum=$content
        read_file "$dir/path" && path=$content
        printf 'Found DFU: [0483:df11] ver=2200, devnum=%s, cfg=1, intf=0, path="%s", alt=%s, name="%s", serial="%s"\n' \
            "$devnum" "$path" "$alt" "$alt_name" "$serial"
    done
}

# Exactly one interface must be left, as dfu-util demands; prints the
# opening lines and sets unit_dir and the alt's facts.
open_single_interface() {
    if ((${#interfaces[@]} == 0)); then
        dfu_fail "$EX_IOERR" "No DFU capable USB device available"
    fi
    if ((${#interfaces[@]} > 1)); then
        dfu_fail "$EX_IOERR" "More than one DFU capable USB device found! Try \`--list' and specify the serial number or disconnect all but one device
"
    fi
    local alt
    read -r unit_dir alt <<<"${interfaces[0]}"
    unit_alt=$alt
    alt_facts "$alt"
    sleep_ms 150
    printf 'Opening DFU capable USB device...\n'
    printf 'Device ID 0483:df11\n'
    printf 'Device DFU version 011a\n'
    printf 'Claiming USB DFU Interface...\n'
    printf 'Setting Alternate Interface #%s ...\n' "$alt"
    printf 'Determining device status...\n'
    clear_dfu_error
    printf 'DFU state(2) = dfuIDLE, status(0) = No error condition is present\n'
    printf 'DFU mode device DFU version 011a\n'
    printf 'Device returned transfer size %d\n' "$transfer_size"
}

# A stall leaves the unit in dfuERROR with DFU status $1 until the next
# dfu-util run clears it; listings do not ask for the status.
enter_dfu_error() {
    lock_state
    printf '%s\n' "$1" >"$unit_dir/dfu_error"
}

# dfu-util finds the unit in dfuERROR, clears it and asks again.
clear_dfu_error() {
    local text
    read_file "$unit_dir/dfu_error"
    [[ -n $content ]] || return 0
    case $content in
    8) text='Cannot program memory due to received address that is out of range' ;;
    *) text='Device stalled an unexpected request' content=15 ;;
    esac
    printf 'DFU state(10) = dfuERROR, status(%s) = %s\n' "$content" "$text"
    printf 'Clearing status\n'
    lock_state
    rm -f -- "$unit_dir/dfu_error"
    printf 'Determining device status...\n'
}

# dfu-util gives up in the middle of its progress line, which stays open.
stall_upload() {
    enter_dfu_error "$1"
    dfu_warn "dfuse_upload: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)"
    exit "$EX_IOERR"
}

# A unit that was told to leave runs its firmware for a while, then the user
# puts it back into the bootloader; it comes back under a new USB address.
# One that resets on the status request after the leave (ST's bootloader)
# never answers it, and dfu-util ends with an error although all is written.
leave_bootloader() {
    local devnum=0 dir
    printf 'Submitting leave request...\n'
    has_fault leave_resets || printf 'Transitioning to dfuMANIFEST state\n'
    now_ms
    lock_state
    printf '%s\n' $((now + return_delay)) >"$unit_dir/away_until_ms"
    for dir in "$state_dir"/units/*/; do
        read_file "${dir}devnum"
        [[ $content =~ ^[0-9]+$ ]] && ((content > devnum)) && devnum=$content
    done
    printf '%s\n' $((devnum + 1)) >"$unit_dir/devnum"
    has_fault leave_resets && dfu_fail "$EX_IOERR" "Error during download get_status"
    return 0
}

# Creates the upload file as dfu-util does (O_CREAT|O_EXCL, mode 0666 less
# the caller's umask): it never replaces anything, not even a dangling link.
create_upload_file() {
    local target=$1 reason
    if [[ ! -e $target && ! -L $target ]] &&
        (umask "$caller_umask" && set -o noclobber && : >"$target") 2>/dev/null; then
        return 0
    fi
    reason="Permission denied"
    [[ -e $target || -L $target ]] && reason="File exists"
    [[ -n $target && -d $(dirname -- "$target") ]] || reason="No such file or directory"
    dfu_fail "$EX_CANTCREAT" "Cannot open file $target for writing: $reason"
}

# Appends $2 bytes of the unit's memory from offset $1 to the upload file.
write_upload() {
    dd if="$unit_dir/$mem_file" iflag=skip_bytes,count_bytes skip="$1" count="$2" \
        bs=65536 status=none >>"$file_name" 2>/dev/null ||
        sim_fail "$EX_IOERR" "cannot write \"$file_name\""
}

do_upload() {
    local address length available received
    # dfu-util opens the file before it reads -s, so from here on every
    # failure leaves it behind, holding what came before the failure.
    create_upload_file "$file_name"
    ((have_dfuse)) && parse_dfuse_options "$dfuse_options"
    length=$dfuse_length
    if ((dfuse_address_present)); then
        address=$dfuse_address
        print_layout_parse
        if ! find_segment "$address" || ((!(seg_type & 1))); then
            dfu_fail "$EX_USAGE" "Page at $(hex8 "$address") is not readable"
        fi
        if ((length == 0)); then
            length=$((seg_end - address + 1))
            printf 'Limiting upload to end of memory segment, %d bytes\n' "$length"
        fi
    else
        # The bootloader reads from where its address pointer stands.
        address=$mem_base
        if ((length == 0)); then
            dfu_warn "Unbound upload not supported on DfuSe devices"
            length=$((0x4000))
        fi
        printf 'Limiting default upload to %d bytes\n' "$length"
    fi

    local offset=$((address - mem_base))
    available=$((mem_size - offset))
    local duration=$((30 + length / 120)) # about 120 kB/s
    if has_fault "upload_alt_$unit_alt"; then
        progress_bar Upload 0 1
        stall_upload 15 # errSTALLEDPKT
    fi
    if ((length > available)); then
        # The chunks that lie wholly in the memory arrive; the next one stalls.
        received=$((available / transfer_size * transfer_size))
        if ! run_progress Upload "$length" "$transfer_size" "$duration" "$transfer_size" \
            "$available"; then
            write_upload "$offset" "$received"
            stall_upload 8 # errADDRESS
        fi
    fi
    run_progress Upload "$length" "$transfer_size" "$duration" "$transfer_size"
    write_upload "$offset" "$length"
    ((dfuse_leave)) && leave_bootloader
    return 0
}

# Reads the download file as dfu-util does, before it looks for a device,
# and keeps a copy so that later changes to the file do not matter.
load_download_file() {
    local size signature
    if [[ ! -f $file_name || ! -r $file_name ]]; then
        dfu_fail "$EX_NOINPUT" "Could not open file $file_name for reading: No such file or directory"
    fi
    check_state_dir
    download_copy="$state_dir/download.$$"
    cp -- "$file_name" "$download_copy" ||
        dfu_fail "$EX_NOINPUT" "Could not open file $file_name for reading: Permission denied"
    trap 'rm -f -- "$download_copy"' EXIT
    download_size=$(stat -c %s -- "$download_copy")
    size=$download_size
    if ((size < 16)); then
        dfu_warn "Warning: File too short for DFU suffix"
    else
        signature=$(od -An -c -j $((size - 8)) -N 3 -- "$download_copy" | tr -d ' ')
        if [[ $signature != UFD ]]; then
            dfu_warn "Warning: Invalid DFU suffix signature"
        else
            sim_fail "$EX_USAGE" "files with a DFU suffix are not simulated; download the raw image"
        fi
    fi
    dfu_warn "A valid DFU suffix will be required in a future dfu-util release"
}

# Erases the flash pages that [address, address+size) touches, then writes.
write_flash() {
    local address=$1 size=$2 page_start last=$(($1 + $2 - 1)) file="$unit_dir/$mem_file"
    local address_p=$address
    while ((address_p <= last)); do
        find_segment "$address_p"
        page_start=$((seg_start + (address_p - seg_start) / seg_page * seg_page))
        erased_bytes "$seg_page" | dd of="$file" conv=notrunc oflag=seek_bytes \
            seek=$((page_start - mem_base)) bs=65536 status=none || exit "$EX_IOERR"
        address_p=$((page_start + seg_page))
    done
    dd if="$download_copy" of="$file" conv=notrunc oflag=seek_bytes seek=$((address - mem_base)) \
        bs=65536 status=none || exit "$EX_IOERR"
}

do_download() {
    local address size=$download_size
    ((have_dfuse)) && parse_dfuse_options "$dfuse_options"
    print_layout_parse
    if ((!dfuse_address_present)); then
        dfu_warn "Only DfuSe file version 1.1a is supported"
        dfu_fail "$EX_USAGE" "(for raw binary download, use the --dfuse-address option)"
    fi
    if ((unit_alt != 0)); then
        sim_fail "$EX_USAGE" "downloads are simulated for the internal flash (alt 0) only"
    fi
    address=$dfuse_address
    printf 'Downloading element to address = %s, size = %d\n' "$(hex8 "$address")" "$size"
    local last=$((address + size - 1))
    if ! find_segment "$last" || ((!(seg_type & 4))); then
        dfu_fail "$EX_USAGE" "Last page at $(hex8 "$last") is not writeable"
    fi
    if ! find_segment "$address" || ((!(seg_type & 4))); then
        dfu_fail "$EX_USAGE" "Page at $(hex8 "$address") is not writeable"
    fi
    if has_fault download; then
        progress_bar "Erase   " 0 1 # left open, as dfu-util does
        enter_dfu_error 15
        dfu_warn "dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)"
        dfu_fail "$EX_IOERR" "Error during special command \"ERASE_PAGE\" download"
    fi
    # Erasing costs about 15 ms per kB, writing about 70 kB/s.
    run_progress "Erase   " "$size" "$transfer_size" $((size * 15 / 1024)) 0
    run_progress Download "$size" "$transfer_size" $((size / 70)) 0
    lock_state
    write_flash "$address" "$size"
    printf 'File downloaded successfully\n'
    ((dfuse_leave)) && leave_bootloader
    return 0
}

run_dfu_util() {
    local verb=$1
    shift
    parse_dfu_args "$@"
    local expected
    case $verb in
    version) expected=version ;;
    list) expected=list ;;
    upload_OTP | upload_FW) expected=upload ;;
    download_FW) expected=download ;;
    esac
    if [[ $mode != "$expected" && $mode != none ]]; then
        sim_fail "$EX_USAGE" "verb \"$verb\" does not fit the dfu-util arguments (they ask for $mode)"
    fi
    print_banner
    [[ $mode == version ]] && exit 0
    if [[ $mode == none ]]; then
        printf 'You need to specify one of -D or -U\n' >&2
        dfu_usage_error
    fi
    [[ $mode == download ]] && load_download_file
    ensure_state
    probe_interfaces
    if [[ $mode == list ]]; then
        sleep_ms 40
        do_list
        exit 0
    fi
    open_single_interface
    case $mode in
    upload) do_upload ;;
    download) do_download ;;
    esac
    exit 0
}

show_state() {
    local dir where attached
    ensure_state
    read_file "$state_dir/config"
    printf 'state directory: %s\nconfiguration: %s\n' "$state_dir" "$content"
    attached_units
    for dir in "$state_dir"/units/*/; do
        [[ -d $dir ]] || continue
        dir=${dir%/}
        where='away (left the bootloader)'
        for attached in "${units[@]}"; do
            [[ $attached == "$dir" ]] && where='in the bootloader'
        done
        if [[ $where == away* ]]; then
            read_file "$dir/away_until_ms"
            where+=" for another $((content - now)) ms"
        fi
        read_file "$dir/serial"
        printf 'unit %s: serial %s, %s\n' "${dir##*/}" "$content" "$where"
    done
}

main() {
    if (($# == 0)); then
        usage >&2
        exit "$EX_USAGE"
    fi
    case $1 in
    -h | --help) usage && exit 0 ;;
    --dfu-util-command) ;;
    *)
        usage >&2
        exit "$EX_USAGE"
        ;;
    esac
    (($# >= 2)) || sim_fail "$EX_USAGE" "--dfu-util-command needs a verb"
    local verb=$2
    shift 2
    if [[ ${1:-} == --fast-progress ]]; then
        fast=1
        shift
    fi
    case ${VELANTO_SIM_FAST:-} in
    '' | 0) ;;
    1) fast=1 ;;
    *) sim_fail "$EX_USAGE" "VELANTO_SIM_FAST must be 0 or 1" ;;
    esac
    if [[ -n ${VELANTO_SIM_CALL_LOG:-} ]]; then
        # One short line per call; appends of that size do not interleave.
        printf '%s\n' "$verb${*:+ $*}" >>"$VELANTO_SIM_CALL_LOG" ||
            sim_fail "$EX_IOERR" "cannot append to \"$VELANTO_SIM_CALL_LOG\""
    fi
    # How long a unit stays away after ":leave", in milliseconds.
    return_delay=$((fast ? 1000 : 5000))
    if [[ -n ${VELANTO_SIM_RETURN_DELAY_MS:-} ]]; then
        [[ $VELANTO_SIM_RETURN_DELAY_MS =~ ^[0-9]{1,9}$ ]] ||
            sim_fail "$EX_USAGE" "VELANTO_SIM_RETURN_DELAY_MS must be a number of milliseconds"
        return_delay=$((10#$VELANTO_SIM_RETURN_DELAY_MS))
    fi
    case $verb in
    version | list | upload_OTP | upload_FW | download_FW) run_dfu_util "$verb" "$@" ;;
    setup_prepared_config)
        (($# == 1)) || sim_fail "$EX_USAGE" "setup_prepared_config needs exactly one configuration name"
        config_facts "$1" || {
            printf '%s: unknown prepared configuration "%s"; known: %s\n' "$me" "$1" "${configs[*]}" >&2
            exit "$EXIT_UNKNOWN_CONFIG"
        }
        check_state_dir
        lock_state
        setup_config "$1"
        exit 0
        ;;
    list_prepared_configs)
        local name
        for name in "${configs[@]}"; do
            printf '%-17s %s\n' "$name" "$(config_description "$name")"
        done
        exit 0
        ;;
    show_state) show_state && exit 0 ;;
    *) sim_fail "$EX_USAGE" "unknown verb \"$verb\"" ;;
    esac
}

main "$@"
