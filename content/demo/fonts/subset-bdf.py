#!/usr/bin/env python3
"""Cuts a BDF font down to the characters the reader's glyph order shows and renames it.

Used to make the demo magazine's fonts from Terminus Font (Debian package xfonts-terminus):
  pcf2bdf -o /tmp/t18.bdf /usr/share/fonts/X11/misc/ter-u18b_unicode.pcf.gz
  ./subset-bdf.py /tmp/t18.bdf kilato-text-18b.bdf "Kilato Text"
  pcf2bdf -o /tmp/t28.bdf /usr/share/fonts/X11/misc/ter-u28b_unicode.pcf.gz
  ./subset-bdf.py /tmp/t28.bdf kilato-title-28b.bdf "Kilato Title"
The font is renamed as the SIL Open Font License asks of modified versions.
"""
import sys

KEEP = set("AÁBCDEÉFGHIÍJKLMNOÓÖŐPQRSTUÚÜŰVWXYZaábcdeéfghiíjklmnoóöőpqrstuúüűvwxyz"
           "0123456789!?.,-=&()/'*%<>:;\\}[]{ @#|")

def main(src, dst, family):
    lines = open(src, encoding="latin-1").read().split("\n")
    head, chars, cur = [], [], None
    for line in lines:
        if cur is not None:
            cur.append(line)
            if line == "ENDCHAR":
                chars.append(cur)
                cur = None
        elif line.startswith("STARTCHAR"):
            cur = [line]
        elif line.startswith("CHARS ") or line == "ENDFONT" or not line:
            continue
        else:
            head.append(line)
    kept = []
    for c in chars:
        enc = next(int(l.split()[1]) for l in c if l.startswith("ENCODING"))
        if enc >= 0 and chr(enc) in KEEP:
            kept.append(c)
    out = []
    for line in head:
        if line.startswith("FONT "):
            parts = line.split("-")
            parts[1], parts[2] = "klt", family.replace(" ", "")
            line = "-".join(parts)
        elif line.startswith("FAMILY_NAME"):
            line = 'FAMILY_NAME "%s"' % family
        elif line.startswith("FOUNDRY"):
            line = 'FOUNDRY "klt"'
        elif line.startswith("STARTFONT"):
            out.append(line)
            out.append("COMMENT %s: derived from Terminus Font 4.48 (SIL Open Font License 1.1), see OFL.txt." % family)
            out.append("COMMENT Cut to the reader's %d characters and renamed." % len(kept))
            continue
        out.append(line)
    out.append("CHARS %d" % len(kept))
    for c in kept:
        out.extend(c)
    out.append("ENDFONT")
    open(dst, "w", encoding="latin-1").write("\n".join(out) + "\n")

if __name__ == "__main__":
    main(*sys.argv[1:4])
