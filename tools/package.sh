#!/usr/bin/env bash
# Builds the Debian packages (packaging/CMakeLists.txt), checks them with lintian and
# desktop-file-validate, installs them with apt on this machine, starts the installed programs
# from their desktop entries on a virtual display until their first window shows, runs the
# command-line tools, and purges the packages again, checking that nothing stays behind.
#
#   tools/package.sh            build, check, install, try, remove
#   tools/package.sh --build    build and check only (the packages stay in build/paket/)
#
# Needs root (or sudo) for apt. Refuses to run when one of the packages is already installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_only=false
[ "${1:-}" = "--build" ] && build_only=true
packages=(kestane-yesilkart kestane-yedekleme kestane-kps-simulator)
out="$top/build/paket"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

started=$(date +%s.%N)
step_start=$started
timing=()
step() { # closes the previous step's timing and names the next
  local now
  now=$(date +%s.%N)
  [ -n "${step_name:-}" ] && timing+=("$(awk -v a="$step_start" -v b="$now" -v n="$step_name" 'BEGIN { printf "%-52s %6.1f s", n, b - a }')")
  step_start=$now
  step_name="$1"
  [ -n "$1" ] && echo "== $1"
  return 0
}
fail() {
  echo "HATA: $*" >&2
  exit 1
}

# Installed, or removed with its configuration files left (dpkg's second status letter not "n").
present() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null || true)
  [ -n "$status" ] && [ "${status:1:1}" != n ]
}
if ! $build_only; then
  for p in "${packages[@]}"; do
    present "$p" && fail "$p zaten kurulu; bu betik kurulu bir paketi kaldırmaz (önce: apt-get purge $p)."
  done
fi

step "Gerekli paketler (tools/install-deps.sh)"
"$top/tools/install-deps.sh"

step "Derleme (dört program ve paket dosyaları)"
"$top/tools/build.sh" --target KestaneYesilKart yedekleme yesilkart kps-simulator package_files

step "Paketler (cpack -G DEB)"
rm -rf "$out"
(cd "$top/build" && cpack -G DEB -B "$out" >"$top/build/cpack.log") || { cat "$top/build/cpack.log" >&2; fail "cpack"; }
rm -rf "$out/_CPack_Packages"
debs=()
for p in "${packages[@]}"; do
  f=$(ls "$out/${p}_"*.deb 2>/dev/null | head -n 1)
  [ -n "$f" ] || fail "$p paketi oluşmadı"
  debs+=("$f")
done

step "lintian"
lintian_log="$out/lintian.log"
lintian --info --show-overrides "${debs[@]}" >"$lintian_log" 2>&1 || true
grep -E '^[EW]:' "$lintian_log" || true
if grep -q '^E:' "$lintian_log"; then fail "lintian hata buldu ($lintian_log)"; fi

step "desktop-file-validate"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in "${debs[@]}"; do dpkg-deb -x "$f" "$tmp/x"; done
for d in "$tmp"/x/usr/share/applications/*.desktop; do
  desktop-file-validate "$d" || fail "desktop-file-validate: $(basename "$d")"
done

echo "Paketler:"
for f in "${debs[@]}"; do
  printf '  %-46s %8s bayt, kurulu %5s KiB\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(dpkg-deb -f "$f" Installed-Size)"
done
if $build_only; then
  step ""
  printf '%s\n' "${timing[@]}"
  exit 0
fi

# What the packages will touch, listed before they come and after they go: every path they hold
# (shared folders such as /usr/bin only as present or not), everything below their own folders,
# and what enabling the timer would leave.
for d in "${debs[@]}"; do dpkg-deb -c "$d"; done | awk '{print $6}' | sed 's#^\./#/#; s#/$##' | grep . | sort -u >"$tmp/paths"
own=(/opt/KestaneYazilim /etc/KestaneYazilim /var/lib/KestaneYazilim
  /etc/systemd/system/timers.target.wants/kestane-yedekleme.timer /etc/systemd/system/kestane-yedekleme.timer
  /var/lib/systemd/deb-systemd-helper-enabled/kestane-yedekleme.timer.dsh-also
  /var/lib/systemd/deb-systemd-helper-masked/kestane-yedekleme.timer)
listing() {
  {
    while IFS= read -r p; do
      if [ -e "$p" ] || [ -L "$p" ]; then echo "$p vardır"; fi
    done <"$tmp/paths"
    for p in "${own[@]}"; do
      if [ -e "$p" ] || [ -L "$p" ]; then find "$p" -printf '%p %y %m\n'; fi
    done
  } | sort -u
}
listing >"$tmp/before"

step "Kurulum (apt-get install)"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq --no-install-recommends "${debs[@]}" >"$out/apt-install.log" 2>&1 ||
  { tail -n 30 "$out/apt-install.log" >&2; fail "kurulum"; }
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" | grep -q 'install ok installed' || fail "$p kurulmadı"
done

removed=false
remove_packages() {
  $removed && return 0
  removed=true
  $SUDO apt-get purge -y -qq "${packages[@]}" >"$out/apt-purge.log" 2>&1 || { tail -n 30 "$out/apt-purge.log" >&2; return 1; }
}
trap 'remove_packages || true; rm -rf "$tmp"' EXIT

step "Komut satırı araçları"
yesilkart --help >"$tmp/help" 2>&1 || fail "yesilkart --help çıkış kodu $?"
grep -q '^kullanım: yesilkart' "$tmp/help" || fail "yesilkart --help kullanımı yazmadı"
grep -q 'yesilkart db init' "$tmp/help" || fail "yesilkart --help komutları yazmadı"
yedekleme --help | grep -q 'yedekleme \[--settings FILE\] backup' || fail "yedekleme --help"
kps-simulator --help | grep -q 'password-file' || fail "kps-simulator --help"
for m in yesilkart yedekleme kps-simulator; do
  [ -f "/usr/share/man/man1/$m.1.gz" ] || fail "$m kılavuz sayfası yok"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "/usr/share/man/man1/$m.1.gz" 2>&1 | grep -q . || fail "$m kılavuz sayfası okunamadı"
done
echo "yesilkart --help: $(wc -l <"$tmp/help") satır"

# Starts a desktop entry's command on a virtual display, waits for a window with the given
# title, checks the program's current directory, saves a screenshot, and ends the program.
try_desktop_entry() {
  local entry=$1 title=$2 folder=$3 shot=$4
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$entry")
  [ -x "$exec_line" ] || fail "$entry: Exec komutu yok: $exec_line"
  cat >"$tmp/start.sh" <<EOF
#!/bin/sh
# Runs inside xvfb-run as the ordinary user would from the menu: from the home folder. A runtime
# folder of its own keeps the program's single-instance lock apart from copies run elsewhere.
cd "\$HOME"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p -m 700 "\$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
"$exec_line" >"$tmp/program.log" 2>&1 &
pid=\$!
end=\$((\$(date +%s) + 180))
while [ \$(date +%s) -lt \$end ]; do
  # The program's windows, compared by their full (UTF-8) title.
  win=""
  for w in \$(xdotool search --onlyvisible --pid \$pid 2>/dev/null); do
    [ "\$(xdotool getwindowname "\$w" 2>/dev/null)" = "$title" ] && win=\$w
  done
  if [ -n "\$win" ]; then
    sleep 0.5
    echo "pencere: \$win \$(xdotool getwindowname "\$win")"
    echo "klasör: \$(readlink /proc/\$pid/cwd)"
    echo "program: \$(readlink /proc/\$pid/exe)"
    import -window root "$shot" 2>/dev/null || true
    kill \$pid
    wait \$pid 2>/dev/null
    exit 0
  fi
  kill -0 \$pid 2>/dev/null || { echo "program erken bitti"; exit 1; }
  sleep 0.5
done
echo "pencere görünmedi; açık pencereler:"
xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do echo "  \$(xdotool getwindowname "\$w")"; done
import -window root "$shot" 2>/dev/null || true
kill \$pid
exit 1
EOF
  chmod 755 "$tmp/start.sh"
  local result rc=0
  # A display number of its own: with "xvfb-run -a" several runs at once on one machine may pick
  # the same number, and a program would then show its windows on another run's display.
  local display
  for _ in $(seq 1 50); do
    display=$((400 + RANDOM % 500))
    [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] || break
  done
  DBUS_SESSION_BUS_ADDRESS=disabled: xvfb-run -n "$display" -s "-screen 0 1280x800x24" "$tmp/start.sh" >"$tmp/result" 2>&1 || rc=$?
  result=$(cat "$tmp/result")
  echo "$result"
  [ $rc -eq 0 ] || { cat "$tmp/program.log" >&2; fail "$entry: \"$title\" penceresi açılmadı"; }
  grep -qx "klasör: $folder" <<<"$result" || fail "$entry: program kendi klasöründe başlamadı"
}

step "Kayıt programı sanal ekranda (giriş penceresine kadar)"
try_desktop_entry kestane-yesilkart.desktop "Bağlantı Ayarları" /opt/KestaneYazilim/KestaneYesilKart "$out/giris.png"

step "Yedekleme aracı sanal ekranda"
try_desktop_entry kestane-yedekleme.desktop "Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0" /opt/KestaneYazilim/Yedekleme "$out/yedekleme.png"

step "Zamanlayıcı kapalı geldi"
[ ! -e /etc/systemd/system/timers.target.wants/kestane-yedekleme.timer ] || fail "gece yedeği zamanlayıcısı açık kuruldu"
grep -q '^OnCalendar=' /lib/systemd/system/kestane-yedekleme.timer || fail "zamanlayıcı birimi yok"

step "Kaldırma (apt-get purge)"
remove_packages || fail "kaldırma"
for p in "${packages[@]}"; do
  present "$p" && fail "$p tam kaldırılmadı (dpkg durumu: $(dpkg-query -W -f='${db:Status-Abbrev}' "$p"))"
done
listing >"$tmp/after"
if ! diff -u "$tmp/before" "$tmp/after"; then fail "kaldırmadan sonra geride dosya kaldı"; fi
echo "Kaldırıldı; paketlerin dosyalarından ve klasörlerinden geride bir şey kalmadı."

step ""
echo "Süreler:"
printf '  %s\n' "${timing[@]}"
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "  %-52s %6.1f s\n", "toplam", b - a }'
