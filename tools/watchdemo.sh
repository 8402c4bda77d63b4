#!/bin/sh
# watchdemo: the program left alone in its install tree, headless, for up to
# WATCH_SECONDS (300) seconds, the way a player who does not touch it sees it.
# It should show the title, play the demo match to its end, and then run the
# attract mode again: the intro movies, no title, another demo match. The
# pictures it shows (every WATCH_EVERY-th new one, VAROVM_CAPTURE) and its sound
# (VAROVM_AUDIO_WAV) are kept in OUTDIR; what was seen when is printed, and
# the script fails when a step is missing or the program did not end in order.
#
#   tools/watchdemo.sh [GAMEDIR [TITLEPICTURE [OUTDIR]]]
#
# TITLEPICTURE is the title as the data tools drew it (a binary PPM). The run
# stops as soon as the second demo match is on the screen.
#
# Each kept picture is judged by samples on a grid (every 16th pixel of eight
# rows): "match" when the middle is mostly one surface, the pitch, as the
# broadcast camera shows it; "title" when it is the title picture as a 16-bit
# display shows it (the prompt's rows aside); "dark" when nearly black;
# otherwise "other" (the legal picture, movies, close-ups). A later picture
# close to one shown before the title is the intro movies again. The title
# shows only two new pictures (its prompt blinks), which may not be kept; its
# 36 still seconds between the movies and the demo show it then.
set -eu
game=${1:-build/game}
title=${2:-build/titlepictures/titlengl.ppm}
out=${3:-build/watchdemo}
seconds=${WATCH_SECONDS:-300}
# Every seventh new picture: a thousand of them last past the first match, and
# the intro movies shown again (mostly pictures shown before, which are not
# kept again) leave a few new ones to catch.
every=${WATCH_EVERY:-7}

[ -x "$game/varovm" ] || { echo "watchdemo: no program in $game" >&2; exit 1; }
[ -r "$title" ] || { echo "watchdemo: no title picture $title" >&2; exit 1; }
title=$(cd "$(dirname "$title")" && pwd)/$(basename "$title")
command -v perl > /dev/null || { echo "watchdemo: needs perl" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/frames"
out=$(cd "$out" && pwd)
table="$out/pictures.txt"
: > "$table"

# Judges pictures (binary PPMs named on the command line) against the title
# picture (the first name): prints "name mtime kind samples..." for each, the
# samples being r g b of every 16th pixel (from x = 8) of eight rows.
judge() {
    perl -e '
    use strict; use warnings;
    my @rows = (40, 120, 208, 240, 272, 304, 336, 400);
    sub samples {
        my ($path) = @_;
        open(my $f, "<:raw", $path) or return ();
        local $/; my $d = <$f>; close $f;
        return () unless $d =~ /\AP6\s+640\s+480\s+255\s/ && length($d) >= $+[0] + 640 * 480 * 3;
        my $base = $+[0]; my @s;
        for my $y (@rows) {
            for (my $x = 8; $x < 640; $x += 16) {
                push @s, unpack("C3", substr($d, $base + ($y * 640 + $x) * 3, 3));
            }
        }
        return @s;
    }
    sub median { my @c = sort { $a <=> $b } @_; return $c[int($#c / 2)]; }
    # The title as a 16-bit (5-6-5) display shows it.
    my @t = samples(shift @ARGV) or die "watchdemo: the title is not a 640 x 480 picture\n";
    for my $k (0 .. $#t) {
        my $bits = $k % 3 == 1 ? 6 : 5; my $v = $t[$k] >> (8 - $bits);
        $t[$k] = ($v << (8 - $bits)) | ($v >> (2 * $bits - 8));
    }
    for my $path (@ARGV) {
        my @s = samples($path) or next;
        my ($near, $total, $dark) = (0, 0, 1);
        for my $k (0 .. $#s) {
            $dark = 0 if $s[$k] > 40;
            next if $rows[int($k / 120)] >= 440;
            $total++;
            $near++ if abs($s[$k] - $t[$k]) <= 8;
        }
        # The middle block: rows 208..336, x 216..424.
        my (@r, @g, @b);
        for my $i (2 .. 6) {
            for my $x (13 .. 26) {
                my $k = ($i * 40 + $x) * 3;
                push @r, $s[$k]; push @g, $s[$k + 1]; push @b, $s[$k + 2];
            }
        }
        my ($mr, $mg, $mb) = (median(@r), median(@g), median(@b));
        my $same = 0;
        for my $i (0 .. $#r) {
            $same++ if abs($r[$i] - $mr) <= 24 && abs($g[$i] - $mg) <= 24 && abs($b[$i] - $mb) <= 24;
        }
        my $kind = $near == $total ? "title"
            : ($mr + $mg + $mb >= 150 && !($mb > $mr && $mb > $mg) && $same * 5 >= @r * 3) ? "match"
            : $dark ? "dark" : "other";
        (my $name = $path) =~ s{.*/}{};
        print join(" ", $name, (stat $path)[9], $kind, @s), "\n";
    }' "$title" "$@"
}

# Reads the table ("name seconds kind samples...") and says what the run
# showed, step by step; the last line is "complete" or "incomplete".
analyse() {
    awk '
    function alike(a, b,    i, n, ok) {   # two sample lines, kind and time dropped
        n = split(a, x, " "); split(b, y, " "); ok = 0
        for (i = 4; i <= n; i++) ok += (x[i] - y[i] <= 24 && y[i] - x[i] <= 24)
        return ok * 10 >= (n - 3) * 9
    }
    { name[NR] = $1; t[NR] = $2; kind[NR] = $3; line[NR] = $0 }
    END {
        n = NR
        # The title: a picture of it, or the still stretch before the first match.
        for (i = 1; i <= n && kind[i] != "match"; i++)
            if (kind[i] == "title" && !titlepic) titlepic = i
        firstmatch = i <= n ? i : 0
        for (i = 2; i <= firstmatch; i++)
            if (t[i] - t[i - 1] > still) { still = t[i] - t[i - 1]; stillfrom = t[i - 1] }
        for (j = 1; j < (firstmatch ? firstmatch : n + 1); j++) if (kind[j] == "other") startup[++nstart] = j
        if (titlepic) printf "title          shown at %d s (%s)\n", t[titlepic], name[titlepic]
        else if (firstmatch && still >= 30) printf "title          a still picture from %d s for %d s before the match (no picture of it kept)\n", stillfrom, still
        else { print "title          NOT SEEN"; bad = 1 }
        if (!firstmatch) { print "match          NOT SEEN"; print "incomplete"; exit }
        printf "match          first picture at %d s (%s)\n", t[firstmatch], name[firstmatch]
        # The movies again: a later picture close to one of the start-up ones.
        for (i = firstmatch + 1; i <= n && !again; i++)
            if (kind[i] == "other" && t[i] - t[firstmatch] >= 60)
                for (s = 1; s <= nstart && !again; s++)
                    if (alike(line[i], line[startup[s]])) again = i
        # A pause in new pictures during play is no proof of the end: an
        # action replay shows pictures already shown, and so do the movies.
        if (!again) { print "match end      NOT SEEN (no picture of the intro movies after it)"; print "incomplete"; exit }
        for (i = again - 1; i > firstmatch && kind[i] != "match"; i--) ;
        printf "match end      last picture at %d s (%s): %d s of play, %d pictures of it kept\n", t[i], name[i], t[i] - t[firstmatch], i - firstmatch + 1
        lastmatch = i
        printf "intro movies   again at %d s (%s), like %s\n", t[again], name[again], name[startup[s - 1]]
        for (i = again; i <= n && kind[i] != "match"; i++) ;
        if (i > n) { print "next demo      NOT SEEN yet"; print "incomplete"; exit }
        for (j = lastmatch + 1; j < i; j++) if (kind[j] == "title") titleagain = j
        printf "next demo      first picture at %d s (%s), %d s after the last one%s\n", t[i], name[i], t[i] - t[lastmatch], titleagain ? "; THE TITLE CAME BACK" : "; no title between"
        if (titleagain || t[i] - t[lastmatch] >= 30) bad = 1
        print bad ? "incomplete" : "complete"
    }' "$table"
}

start=$(date +%s)
(cd "$game" && VAROVM_CAPTURE="$out/frames" VAROVM_CAPTURE_EVERY="$every" VAROVM_AUDIO_WAV="$out/sound.wav" \
    SDL_AUDIODRIVER=dummy exec timeout -s TERM "$seconds" ./varovm > "$out/output.txt" 2>&1) &
pid=$!

# Judges the pictures as they come; stops the run once the next demo is seen.
looked=0
while :; do
    alive=1
    kill -0 $pid 2>/dev/null || alive=0
    fresh=$(ls "$out/frames" | grep '\.ppm$' | sort | tail -n +$((looked + 1)))
    if [ -n "$fresh" ]; then
        looked=$((looked + $(echo "$fresh" | wc -l)))
        (cd "$out/frames" && judge $fresh) | awk -v start=$start '{ $2 -= start; print }' >> "$table"
    fi
    if [ $alive = 0 ] || [ "$(analyse | tail -n 1)" = complete ]; then
        break
    fi
    sleep 1
done
kill -TERM $pid 2>/dev/null || true
status=0
wait $pid || status=$?

echo "watchdemo: $(wc -l < "$table") pictures judged of $looked kept, in $out"
analyse | sed 's/^/  /'
echo "  program        ended with status $status after $(($(date +%s) - start)) s"
result=$(analyse | tail -n 1)
if grep -q "Abort message:" "$out/output.txt"; then
    echo "watchdemo: the program reported a fatal error:" >&2
    cat "$out/output.txt" >&2
    exit 1
fi
if [ $status -ne 0 ] && [ $status -ne 124 ]; then
    echo "watchdemo: the program did not end in order" >&2
    exit 1
fi
[ "$result" = complete ] || { echo "watchdemo: a step is missing" >&2; exit 1; }
