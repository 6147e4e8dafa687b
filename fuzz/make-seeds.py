#!/usr/bin/env python3
"""Writes the hand-made seeds of the state and text fuzzers into
fuzz/corpus/state and fuzz/corpus/text: valid saved-state blocks, the
malformed ones a host might hand back, markup that hides or piles up nesting,
and typical and odd parameter texts. Also writes the generated regression
inputs of the saved-state reader into fuzz/regressions/state; those are far
larger than a fuzzer's -max_len and are only ever replayed whole.
Beside the seeds, and as the whole engine and processor corpora, sit inputs
the fuzzers found themselves (merged with -merge=1); beside the generated
regressions sit inputs that crashed, hung or failed a check, kept by hand.
Nothing is deleted. Run again only to change what it writes.

The parameters and their defaults come from the built renderer, as a fresh
instance saves them: make-seeds.py [path to jitterloom-render], by default
build/tools/jitterloom-render."""

import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import wave

here = pathlib.Path(__file__).resolve().parent


def saved_defaults(render):
    """(id, value text) of every parameter in a state saved by a fresh
    instance, in the order and spelling the plug-in writes them."""
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        with wave.open(str(folder / "in.wav"), "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(bytes(2 * 2 * 64))
        subprocess.run([str(render), str(folder / "in.wav"), str(folder / "out.wav"), "--stopped",
                        "--save-state", str(folder / "state.bin")], check=True)
        text = (folder / "state.bin").read_bytes()[8:].decode("utf-8")
    pairs = re.findall(r'<PARAM id="([^"]*)" value="([^"]*)"/>', text)
    if not pairs:
        sys.exit(f"{render} saved no parameters")
    return pairs


render = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "build" / "tools" / "jitterloom-render"
defaults = saved_defaults(render)
declaration = '<?xml version="1.0" encoding="UTF-8"?>'


def tree(children, root="PARAMETERS"):
    if any(isinstance(c, bytes) for c in children):
        inner = b"".join(c if isinstance(c, bytes) else c.encode() for c in children)
        return f"{declaration} <{root}>".encode() + inner + f"</{root}>".encode()
    inner = "".join(children)
    return f'{declaration} <{root}>{inner}</{root}>'


def param(pid, value=None):
    if value is None:
        return f'<PARAM id="{pid}"/>'
    return f'<PARAM id="{pid}" value="{value}"/>'


def block(text, length=None, magic=0x21324356, terminator=True):
    data = text.encode("utf-8") if isinstance(text, str) else text
    n = len(data) if length is None else length
    return struct.pack("<II", magic, n & 0xFFFFFFFF) + data + (b"\0" if terminator else b"")


def with_values(changes):
    return [param(pid, changes.get(pid, v)) for pid, v in defaults]


state = {
    "default": block(tree([param(p, v) for p, v in defaults])),
    "all-changed": block(tree(with_values({
        "fadeMix": "-100.0", "fadeVol": "-36.0", "filterFreq": "500.0", "filterMix": "100.0",
        "input": "24.0", "mix": "0.0", "output": "-24.0", "refreshSync": "0.0",
        "refreshTimeBpm": "0.0", "refreshTimeFree": "10.0", "stereoMix": "-100.0",
        "stereoWidth": "0.0", "stutterSync": "0.0", "stutterTimeBpm": "19.0",
        "stutterTimeFree": "1000.0"}))),
    "fractional": block(tree(with_values({"input": "0.2500000000000000", "mix": "33.33000183105469"}))),
    "empty": b"",
    "one-byte": b"V",
    "header-only": struct.pack("<II", 0x21324356, 0),
    "wrong-magic": block(tree([param(p, v) for p, v in defaults]), magic=0x21324357),
    "length-zero": block(tree([param(p, v) for p, v in defaults]), length=0),
    "length-top-bit": block(tree([param(p, v) for p, v in defaults]), length=0x80000000),
    "length-too-long": block(tree([param(p, v) for p, v in defaults]), length=100000),
    "length-too-short": block(tree([param(p, v) for p, v in defaults]), length=20),
    "not-xml": block("this is not XML at all"),
    "other-root": block(tree([param("mix", "50.0")], root="SOMETHING")),
    "lower-case-root": block(tree([param("mix", "50.0")], root="parameters")),
    "only-mix": block(tree([param("mix", "25.0")])),
    "out-of-range": block(tree([param("stutterTimeFree", "5000"), param("filterFreq", "-1"),
                                param("input", "1e30")])),
    "not-numbers": block(tree([param("stutterTimeFree", "abc"), param("mix", "nan"),
                               param("output", "-inf"), param("fadeVol", "inf")])),
    "huge-exponent": block(tree([param("mix", "1e99999999999"), param("input", "-1e-99999999999")])),
    "missing-values": block(tree([param("stutterTimeFree"), param("mix")])),
    "duplicates": block(tree([param("mix", "10.0"), param("mix", "90.0"), param("mix", "abc")])),
    "unknown-children": block(tree([param("nothing", "1.0"), '<PARAM value="3.0"/>',
                                    '<OTHER id="mix" value="5.0"><PARAM id="input" value="3.0"/></OTHER>'])),
    "deep-nesting": block(declaration + " <PARAMETERS>" + "<a>" * 200 + "</a>" * 200 + "</PARAMETERS>"),
    "invalid-utf8": block(b'<?xml version="1.0"?> <PARAMETERS><PARAM id="mix" value="\xff\xfe"/></PARAMETERS>'),
    "no-terminator": block(tree([param("mix", "75.0")]), terminator=False),
    "zero-inside": block(tree([param("mix", "75.0")]).replace("</PARAMETERS>", "\0</PARAMETERS>")),
    "entities": block(tree(['<PARAM id="mi&#120;" value="&#52;0"/>', '<!-- comment --><PARAM id="input" value="3"/>'])),
}


def nested(levels, tag="a"):
    return f"<{tag}>" * levels + f"</{tag}>" * levels


# Closing-tag look-alikes a naive depth count takes for real ones, each
# followed by real nesting. The root is one level, so "levels" elements
# inside it nest levels + 1 deep.
def hidden_nesting(levels, hides=None):
    fake = "</x>" * (levels + 8)
    hides = hides or {
        "cdata": f"<![CDATA[{fake}]]>",
        "comment": f"<!--{fake}-->",
        "attribute-double": f'<PARAM id="mix" value="{fake}"/>',
        "attribute-single": f"<PARAM id='mix' value='{fake}'/>",
        "instruction": f"<?x {fake}?>",
    }
    return {name: block(f"{declaration} <PARAMETERS>{hide}{nested(levels)}</PARAMETERS>")
            for name, hide in hides.items()}


# The reader allows 64 levels, root included.
for name, data in hidden_nesting(64).items():
    state[f"hidden-nesting-{name}"] = data

state.update({
    "nesting-64": block(declaration + " <PARAMETERS>" + nested(63) + "</PARAMETERS>"),
    "nesting-65": block(declaration + " <PARAMETERS>" + nested(64) + "</PARAMETERS>"),
    "self-closing-siblings": block(tree(["<a/>"] * 1000)),
    "self-closing-siblings-spaced": block(tree(["<a />", "<b x='1'/>"] * 300)),
    "many-siblings": block(tree([param(p, v) for p, v in defaults] * 12)),
    "many-attributes": block(tree([param("mix", "50.0")[:-2] + "".join(f' a{i}="{i}"' for i in range(600)) + "/>"])),
    "long-values": block(tree([param("mix", "5" + "0" * 3000 + ".0"), param("input", "0." + "1" * 3000)])),
    "long-name": block(tree([f'<PARAM id="{"m" * 4000}" value="1.0"/>'])),
    "single-quotes": block(tree([f"<PARAM id='{p}' value='{v}'/>" for p, v in defaults])),
    "markup-in-values": block(tree(['<PARAM id="mix" value="&lt;a&gt;&amp;&quot;&apos;"/>',
                                    "<PARAM id='input' value='a > b &#x3c;/x>'/>",
                                    '<PARAM id="output" value="&#60;/PARAMETERS&#62;"/>'])),
    "cdata-and-comments": block(tree(["<![CDATA[<PARAM id='mix' value='1'/>]]>", "<!-- </PARAMETERS> -->",
                                      param("mix", "40.0"), "<!---->", "<![CDATA[]]>"])),
    "instruction-in-element": block(tree(['<PARAM id="mix" value="50.0"><?pi data?>text</PARAM>'])),
    "text-in-elements": block(tree(['<PARAM id="mix" value="60.0">text</PARAM>', "loose text", param("input", "1.0")])),
})

# Inputs that crashed, hung or failed a check. A fuzzer reads a file it is
# given whole unless it is also given -max_len, which scripts/fuzz-check
# leaves out when replaying.
regressions = {f"hidden-nesting-{name}": data for name, data in hidden_nesting(30000).items()
               if name != "instruction"}
regressions.update({
    # An attribute check that costs the cube of the attribute count takes
    # seconds here.
    "many-attributes": block(tree([param("mix", "50.0")[:-2] + "".join(f' a{i}="{i}"' for i in range(3000)) + "/>"])),
    "instruction-in-element": block(tree(['<PARAM id="mix" value="50.0"><?pi data?>text</PARAM>', param("input", "2.0")])),
    # The overlong form of "2" (C0 B2) passes the framework's UTF-8 check; the
    # restore reads "5", the next save writes "52", or a name no reader takes.
    "overlong-utf8-value": block(tree(['<PARAM id="mix" value="5'.encode() + b"\xc0\xb2" + b'"/>'])),
    "overlong-utf8-name": block(tree([b"<PAR\xc0\xb2/>"])),
})

# The text fuzzer reads a normalised value from the last five bytes and takes
# the rest as the text.
tail = struct.pack("<fB", 0.5, 0)
texts = ["200", " 200", "200 ms", "2e2", "", "0", "-0.004", "0.01", "-12.00", "100.00",
         "1/4", "2 BARS", "1/8 D", "1/8 d", "1/4 ", "1/64 T", "quarter",
         "8.00 kHz", "800 Hz", "12.50 kHz", "9000", "1.00kHz", "8 KHZ  ",
         "abc", "nan", "NaN", "inf", "-inf", "1e99999999999", "-1e-99999999999", "1e39", "0x10",
         "1,5", "+-3", "true", "on", "off", "\u00e9\u00e8 12", "\u221e"]

for name, data in state.items():
    (here / "corpus" / "state" / name).write_bytes(data)

(here / "regressions" / "state").mkdir(parents=True, exist_ok=True)
for name, data in regressions.items():
    (here / "regressions" / "state" / name).write_bytes(data)

for i, text in enumerate(texts):
    (here / "corpus" / "text" / f"text-{i:02d}").write_bytes(text.encode("utf-8") + tail)
