#!/usr/bin/env python3
"""Builds a website with every shipped template through kelvara-devtool and reads the pages
with an HTML parser: every address resolves to a file of the site, titles and file names
arrive escaped, 23 images at 10 per page make three linked pages, an empty file and a name
the FTP upload cannot send are left out, named and never linked, and failures end with exit
status 1. Also holds the templates to their rules (charset, one <title> and one </head>, a
copied style sheet, each placeholder used, nothing fetched from elsewhere).

Usage: WebsiteLinksTest.py path/to/kelvara-devtool path/to/resources/templates
"""
import filecmp
import html.parser
import os
import re
import struct
import subprocess
import sys
import tempfile
import urllib.parse

KEYWORDS = ["<title>", "lumo_images", "lumo_image", "lumo_thumbs", "lumo_popup_images",
            "lumo_indexes", "lumo_title", "</head>"]
SCRIPT_KEYWORD = "lumo_js_images"
TITLE = "Tom & \"Jerry\" <script>alert(1)</script> lumo_images </head>"
# 23 images that have a thumbnail; "a.jpg" has none: "a-b.jpg" is the thumbnail of another image.
SHOWN = ["a-b.jpg", "it's #1 at 50%.jpg", "blank name.jpg", "a&b <c>.jpg", "\u00e9t\u00e9.jpg",
         "lumo_title.jpg", "x');alert(1);('.jpg"] + ["photo%02d.jpg" % i for i in range(16)]
WITHOUT_THUMBNAIL = ["a.jpg"]
# Each with a thumbnail, and left out: no picture is in the first, the upload refuses the
# second's name.
EMPTY = "empty.jpg"
LINE_BREAK = "line\nbreak.jpg"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def write_bmp(path, width, height, bgr):
    stride = (width * 3 + 3) // 4 * 4
    row = bgr * width + b"\0" * (stride - width * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0)
    with open(path, "wb") as file:
        file.write(header + info + row * height)


def jpeg_bytes(tool, work, width, height, bgr):
    bmp, jpg = os.path.join(work, "source.bmp"), os.path.join(work, "source.jpg")
    write_bmp(bmp, width, height, bgr)
    subprocess.run([tool, "convert", bmp, jpg], check=True, stdout=subprocess.DEVNULL)
    with open(jpg, "rb") as file:
        return file.read()


class Page(html.parser.HTMLParser):
    """The tags with their attributes, the texts of <title> and <h1>, and the script texts."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tags, self.scripts, self.texts, self.open = [], [], {}, None
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        self.open = tag
        if tag in ("title", "h1", "script"):
            self.texts.setdefault(tag, [])
            self.texts[tag].append("")

    def handle_endtag(self, tag):
        self.open = None

    def handle_data(self, data):
        if self.open in ("title", "h1", "script"):
            self.texts[self.open][-1] += data


def is_external(address):
    parts = urllib.parse.urlsplit(address)
    return parts.scheme not in ("", "javascript") or parts.netloc != "" or address.startswith("//")


def resolves(site, address):
    parts = urllib.parse.urlsplit(address)
    if parts.scheme or parts.netloc or not parts.path:
        return False
    return os.path.isfile(os.path.join(site, urllib.parse.unquote(parts.path)))


def lint_templates(source, copy):
    names = sorted(os.listdir(source))
    check(len(names) == 3, "three templates expected, found %s" % names)
    used = set()
    for name in names:
        folder = os.path.join(source, name)
        check(name.find("_") > 0, "%s: the upload lists only names with '_' after the first character" % name)
        check(not filecmp.dircmp(folder, os.path.join(copy, name)).diff_files and
              sorted(os.listdir(folder)) == sorted(os.listdir(os.path.join(copy, name))),
              "%s: the copy beside the tool differs from the source" % name)
        with open(os.path.join(folder, "index.htm"), encoding="utf-8") as file:
            pattern = file.read()
        check('<meta charset="utf-8">' in pattern, "%s: no utf-8 charset" % name)
        for tag in ("<title>", "</head>"):
            check(pattern.count(tag) == 1 and pattern.lower().count(tag) == 1,
                  "%s: %s must occur once, in lower case" % (name, tag))
        check(SCRIPT_KEYWORD not in pattern, "%s: %s belongs to the generated script" % (name, SCRIPT_KEYWORD))
        # "lumo_image" is also the prefix of "lumo_images".
        used.update(k for k in KEYWORDS if re.search(re.escape(k) + ("(?!s)" if k == "lumo_image" else ""), pattern))
        page = Page(pattern)
        sheets = [a.get("href") for t, a in page.tags if t == "link" and a.get("rel") == "stylesheet"]
        check(len(sheets) == 1 and os.path.isfile(os.path.join(folder, sheets[0] or "")),
              "%s: one style sheet of the template expected, found %s" % (name, sheets))
        for tag, attrs in page.tags:
            for key in ("src", "href", "action", "data", "srcset", "poster"):
                if key in attrs:
                    check(not is_external(attrs[key]), "%s: <%s %s=%s> is fetched from elsewhere" %
                          (name, tag, key, attrs[key]))
        for other in os.listdir(folder):
            if other == "index.htm":
                continue
            with open(os.path.join(folder, other), encoding="utf-8") as file:
                text = file.read()
            for keyword in KEYWORDS + [SCRIPT_KEYWORD]:
                check(keyword not in text, "%s/%s holds the placeholder %s" % (name, other, keyword))
            check(not re.search(r"@import|url\(\s*['\"]?(https?:|//)", text), "%s/%s fetches from elsewhere" %
                  (name, other))
    check(used == set(KEYWORDS), "placeholders no template uses: %s" % sorted(set(KEYWORDS) - used))
    return names


def listing_order(name):
    """The folder listing's order: ASCII letters folded, then the bytes."""
    return ("".join(c.lower() if c.isascii() else c for c in name), name)


def check_site(template_folder, site, pages):
    template = os.path.basename(template_folder)
    page_names = [os.path.basename(p) for p in pages]
    check(page_names == ["index.htm", "page2.htm", "page3.htm"], "%s: pages %s" % (template, page_names))
    shown = []
    with open(os.path.join(template_folder, "index.htm"), encoding="utf-8") as file:
        own_scripts = file.read().count("<script")
    for number, name in enumerate(page_names, 1):
        with open(os.path.join(site, name), encoding="utf-8") as file:
            page = Page(file.read())
        where = "%s/%s" % (template, name)
        check(page.texts.get("title") == ["%s page%d" % (TITLE, number)], "%s: title %s" % (where, page.texts.get("title")))
        check(page.texts.get("h1") == [TITLE], "%s: heading %s" % (where, page.texts.get("h1")))
        scripts = page.texts.get("script", [])
        check(len(scripts) == own_scripts + 1, "%s: %d scripts" % (where, len(scripts)))
        preloads = dict(re.findall(r"preload\('(photo\d+)','([^']*)'\);", "".join(scripts)))
        check(len(preloads) == (3 if number == 3 else 10), "%s: %d images" % (where, len(preloads)))
        shown += [urllib.parse.unquote(url[len("images/"):]) for _, url in sorted(preloads.items(),
                                                                                  key=lambda p: int(p[0][5:]))]
        for url in preloads.values():
            check(resolves(site, url), "%s: preloaded %s is no file" % (where, url))
        linked_pages = set()
        for tag, attrs in page.tags:
            for key in ("src", "href"):
                address = attrs.get(key)
                if address is None:
                    continue
                if address.startswith("javascript:"):
                    # A javascript: address is percent-decoded before it runs.
                    code = urllib.parse.unquote(address[len("javascript:"):])
                    popup = re.fullmatch(r"popitup\('([^']*)'\)", code)
                    swap = re.fullmatch(r"changeImage\(null,'theimage','(photo\d+)'\)", code)
                    check((popup and resolves(site, popup.group(1))) or (swap and swap.group(1) in preloads),
                          "%s: %s does not reach a photo" % (where, address))
                elif check(resolves(site, address), "%s: <%s %s='%s'> is no file" % (where, tag, key, address)):
                    if address.endswith(".htm"):
                        linked_pages.add(address)
        check(linked_pages == set(page_names) - {name}, "%s: links to %s" % (where, sorted(linked_pages)))
    check(shown == sorted(SHOWN, key=listing_order), "%s: shown %s" % (template, shown))


def run(tool, *arguments):
    return subprocess.run([tool, "website"] + list(arguments), capture_output=True, text=True)


def main():
    tool, templates = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    copy = os.path.join(os.path.dirname(tool), "templates")
    with tempfile.TemporaryDirectory() as work:
        names = lint_templates(templates, copy)
        output, thumbs = os.path.join(work, "out"), os.path.join(work, "thumbs")
        os.mkdir(output)
        os.mkdir(thumbs)
        photo = jpeg_bytes(tool, work, 32, 24, b"\x20\x60\xc0")
        thumbnail = jpeg_bytes(tool, work, 8, 6, b"\xc0\x60\x20")
        for name in SHOWN + WITHOUT_THUMBNAIL:
            with open(os.path.join(output, name), "wb") as file:
                file.write(photo)
        for name in SHOWN + [EMPTY, LINE_BREAK]:
            with open(os.path.join(thumbs, name), "wb") as file:
                file.write(thumbnail)
        open(os.path.join(output, EMPTY), "wb").close()
        with open(os.path.join(output, LINE_BREAK), "wb") as file:
            file.write(photo)

        for template in names:
            result = run(tool, "--output", output, "--thumbs", thumbs, "--template", template, "--title", TITLE,
                         "--per-page", "10")
            if not check(result.returncode == 0, "%s: exit %d: %s" % (template, result.returncode, result.stderr)):
                continue
            lines = result.stdout.split("\n")[:-1]
            check(lines[-1] == "shown 23 without-thumbnail 1 left-out 2", "%s: summary %s" % (template, lines[-1]))
            # The tool shows a name on one line, its line break escaped.
            for name, reason in ((EMPTY, "empty file"), (LINE_BREAK, "line break")):
                shown = os.path.join(output, name).replace("\n", "\\n")
                check("left out %s: " % shown in result.stderr and reason in result.stderr,
                      "%s: %r not named: %r" % (template, name, result.stderr))
            site = os.path.join(output, template)
            check(sorted(os.listdir(os.path.join(site, "images"))) == sorted(SHOWN),
                  "%s: images %s" % (template, os.listdir(os.path.join(site, "images"))))
            check_site(os.path.join(templates, template), site, lines[:-1])

        # Images per page outside 1..1000 are clamped: one image on each page.
        result = run(tool, "--output", output, "--thumbs", thumbs, "--template", names[0], "--per-page", "0")
        check(result.returncode == 0 and len(result.stdout.split("\n")) == 25, "per page 0: %s" % result.stdout)

        # Failures: exit 1 with the reason, never a site announced that was not written.
        blocked = os.path.join(work, "blocked")
        os.makedirs(os.path.join(blocked, names[0], "page2.htm"))
        for name in SHOWN:
            os.link(os.path.join(output, name), os.path.join(blocked, name))
        cases = [
            (["--output", output, "--thumbs", thumbs, "--template", "no_such"], "was not found"),
            (["--output", os.path.join(work, "missing"), "--thumbs", thumbs, "--template", names[0]],
             "cannot create the folder"),
            (["--output", blocked, "--thumbs", thumbs, "--template", names[0]], "cannot write"),
        ]
        for arguments, reason in cases:
            result = run(tool, *arguments)
            check(result.returncode == 1 and reason in result.stderr and result.stdout == "",
                  "%s: exit %d, %r" % (arguments, result.returncode, result.stderr))
        result = run(tool, "--output", output, "--thumbs", thumbs, "--template", names[0], "--per-page", "ten")
        check(result.returncode == 2, "a bad --per-page: exit %d" % result.returncode)

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
