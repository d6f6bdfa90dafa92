#!/usr/bin/env python3
"""Writes the fuzz targets' seed files into fuzz/seeds/<target>/: small real
files made by ImageMagick's convert, libjpeg-turbo's jpegtran and sox, plus
a few written here byte by byte where no tool makes them (EXIF blocks, RLE4,
odd WAV chunks). The seeds are committed; run this only to remake them.
Needs: imagemagick, libjpeg-turbo-progs, sox, libheif-examples.

    fuzz/make_seeds.py [target...]   (default: every target)"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")
CONVERT = "/usr/bin/convert"  # ImageMagick itself


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def made(tool_args, suffix):
    fd, path = tempfile.mkstemp(suffix=suffix)
    os.close(fd)
    run(*tool_args, path)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def put(target, name, data):
    os.makedirs(os.path.join(SEEDS, target), exist_ok=True)
    with open(os.path.join(SEEDS, target, name), "wb") as f:
        f.write(data)


# ---- EXIF blocks (the APP1 payload), as cameras and phones write them ----

def exif(order, entries, first_ifd=8):
    """entries: (tag, type, count, value) in IFD0; value fits in 4 bytes."""
    e = "<" if order == "II" else ">"
    tiff = order.encode() + struct.pack(e + "HI", 42, first_ifd)
    tiff += b"\0" * (first_ifd - len(tiff))
    tiff += struct.pack(e + "H", len(entries))
    for tag, typ, count, value in entries:
        if typ == 3 and count == 1:
            raw = struct.pack(e + "HH", value, 0)
        else:
            raw = struct.pack(e + "I", value)
        tiff += struct.pack(e + "HHI", tag, typ, count) + raw
    tiff += struct.pack(e + "I", 0)  # no next IFD
    return b"Exif\0\0" + tiff


def exif_with_thumbnail(order, orientation, thumbnail):
    """IFD0 with the orientation, IFD1 pointing at a JPEG thumbnail after it."""
    e = "<" if order == "II" else ">"
    tiff = order.encode() + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0)
    ifd1 = len(tiff) + 4
    tiff += struct.pack(e + "I", ifd1)
    at = ifd1 + 2 + 2 * 12 + 4
    tiff += struct.pack(e + "H", 2)
    tiff += struct.pack(e + "HHII", 0x0201, 4, 1, at) + struct.pack(e + "HHII", 0x0202, 4, 1, len(thumbnail))
    tiff += struct.pack(e + "I", 0)
    return b"Exif\0\0" + tiff + thumbnail


CAMERA = [(0x010F, 2, 4, 0), (0x0110, 2, 4, 0), (0x0112, 3, 1, 6), (0x011A, 5, 1, 0), (0x8769, 4, 1, 0)]
EXIF_BLOCKS = {
    "ii-orientation-6": exif("II", [(0x0112, 3, 1, 6)]),
    "mm-orientation-8": exif("MM", [(0x0112, 3, 1, 8)]),
    "ii-camera-ifd": exif("II", CAMERA),
    "mm-camera-ifd": exif("MM", [(t, ty, c, 3 if t == 0x0112 else v) for t, ty, c, v in CAMERA]),
    "ii-orientation-as-long": exif("II", [(0x0112, 4, 1, 5)]),
    "mm-no-orientation": exif("MM", [(0x010F, 2, 4, 0)]),
    "ii-ifd-after-gap": exif("II", [(0x0112, 3, 1, 7)], first_ifd=32),
}


def with_app1(jpeg, payload):
    """The JPEG with an APP1 segment right after its start-of-image marker."""
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + jpeg[2:]


def jpeg_seeds():
    picture = ["-size", "24x16", "gradient:red-blue", "-quality", "85"]
    base = {
        "baseline-420.jpg": made([CONVERT, *picture, "-sampling-factor", "2x2"], ".jpg"),
        "baseline-444.jpg": made([CONVERT, *picture, "-sampling-factor", "1x1"], ".jpg"),
        "grey.jpg": made([CONVERT, *picture, "-colorspace", "Gray"], ".jpg"),
        "progressive.jpg": made([CONVERT, *picture, "-interlace", "JPEG"], ".jpg"),
        "progressive-grey.jpg": made([CONVERT, *picture, "-colorspace", "Gray", "-interlace", "JPEG"], ".jpg"),
        "cmyk.jpg": made([CONVERT, *picture, "-colorspace", "CMYK"], ".jpg"),
    }
    def transcoded(*options):
        return subprocess.run(["jpegtran", *options], input=base["baseline-420.jpg"], check=True,
                              capture_output=True).stdout

    base["restart-markers.jpg"] = transcoded("-restart", "1B")
    base["arithmetic.jpg"] = transcoded("-arithmetic")
    base["progressive-optimised.jpg"] = transcoded("-progressive", "-optimize")
    base["exif-ii.jpg"] = with_app1(base["baseline-420.jpg"], EXIF_BLOCKS["ii-camera-ifd"])
    base["exif-mm-progressive.jpg"] = with_app1(base["progressive.jpg"], EXIF_BLOCKS["mm-orientation-8"])
    for name, data in base.items():
        put("jpegrisk", name, data)
    for name, data in EXIF_BLOCKS.items():
        put("exif", name, data)
    put("exif", "ii-thumbnail", exif_with_thumbnail("II", 6, base["baseline-420.jpg"]))
    put("exif", "mm-thumbnail", exif_with_thumbnail("MM", 1, base["baseline-444.jpg"]))


# ---- Bitmaps of each depth and compression ----

def bitmap(width, height, bits, compression, pixels, palette=None):
    colours = palette if palette is not None else ([(i * 255 // ((1 << bits) - 1),) * 3 for i in range(1 << bits)]
                                                   if bits <= 8 else [])
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(colours), 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels


def bmp_seeds():
    picture = ["-size", "13x7", "gradient:red-blue"]
    real = {
        "1-bit.bmp": [CONVERT, *picture, "-monochrome", "BMP3:"],
        "8-bit-palette.bmp": [CONVERT, "-seed", "7", "-size", "16x8", "plasma:fractal", "-type", "Palette",
                              "-compress", "None", "BMP3:"],
        "rle8.bmp": [CONVERT, *picture, "-colors", "16", "-compress", "RLE", "BMP3:"],
        "16-bit-565.bmp": [CONVERT, *picture, "-define", "bmp:subtype=RGB565", "BMP:"],
        "24-bit.bmp": [CONVERT, *picture, "-type", "TrueColor", "BMP3:"],
        "32-bit-v5-alpha.bmp": [CONVERT, *picture, "-alpha", "on", "-channel", "A", "-evaluate", "set", "50%",
                                "BMP:"],
        "os2-core.bmp": [CONVERT, *picture, "BMP2:"],
    }
    for name, args in real.items():
        fd, path = tempfile.mkstemp(suffix=".bmp")
        os.close(fd)
        run(*args[:-1], args[-1] + path)
        with open(path, "rb") as f:
            put("bitmap", name, f.read())
        os.remove(path)
    # What the tools do not write: RLE4 with every escape, top-down rows, 4-bit.
    rle4 = bytes([6, 0x12, 0, 3, 0x34, 0x50, 0, 2, 1, 1, 4, 0x77, 0, 0, 8, 0xab, 0, 1])
    put("bitmap", "rle4-escapes.bmp", bitmap(8, 4, 4, 2, rle4))
    rle8 = bytes([3, 9, 0, 3, 1, 2, 3, 0, 0, 2, 2, 1, 2, 7, 0, 0, 0, 1])
    put("bitmap", "rle8-escapes.bmp", bitmap(8, 4, 8, 1, rle8))
    put("bitmap", "top-down-24-bit.bmp", bitmap(3, -2, 24, 0, bytes(range(12)) * 2))
    put("bitmap", "4-bit.bmp", bitmap(5, 3, 4, 0, bytes([0x01, 0x23, 0x40, 0]) * 3))


# ---- WAV files: every sample format, and the chunk layouts seen in the wild ----

def sox_seeds():
    tone = ["synth", "0.004", "sine", "440"]
    real = {
        "pcm8-mono.wav": ["-r", "8000", "-c", "1", "-b", "8", "-e", "unsigned-integer"],
        "pcm16-stereo.wav": ["-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer"],
        "pcm24-extensible.wav": ["-r", "48000", "-c", "2", "-b", "24", "-e", "signed-integer"],
        "pcm32.wav": ["-r", "22050", "-c", "1", "-b", "32", "-e", "signed-integer"],
        "float32.wav": ["-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"],
        "float64.wav": ["-r", "44100", "-c", "1", "-b", "64", "-e", "floating-point"],
        "6-channels.wav": ["-r", "48000", "-c", "6", "-b", "16", "-e", "signed-integer"],
        "pcm16-plain-wavpcm.wav": ["-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "wavpcm"],
    }
    for name, args in real.items():
        fd, path = tempfile.mkstemp(suffix=".wav")
        os.close(fd)
        run("sox", "-n", *args, path, *tone)
        with open(path, "rb") as f:
            put("wav", name, f.read())
        os.remove(path)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def riff(*chunks, size=None, head=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    return head + struct.pack("<I", len(body) if size is None else size) + body


def wav_seeds():
    fmt16 = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 2, 8000, 32000, 4, 16))
    samples = struct.pack("<8h", 0, 1000, -1000, 32767, -32768, 5, 6, 7)
    seeds = {
        "odd-list-chunk.wav": riff(fmt16, chunk(b"LIST", b"INFOISFT\x03\0\0\0ab\0"), chunk(b"data", samples)),
        "fact-and-padding.wav": riff(chunk(b"fact", struct.pack("<I", 4)), fmt16, chunk(b"junk", b"x" * 3),
                                     chunk(b"data", samples)),
        "data-size-0-streamed.wav": riff(fmt16, b"data" + struct.pack("<I", 0) + samples, size=0),
        "data-size-ffffffff.wav": riff(fmt16, b"data\xff\xff\xff\xff" + samples, size=0xFFFFFFFF),
        "rf64.wav": riff(chunk(b"ds64", b"\0" * 28), fmt16, b"data\xff\xff\xff\xff" + samples,
                         size=0xFFFFFFFF, head=b"RF64"),
        "data-before-fmt.wav": riff(chunk(b"data", samples), fmt16),
        "cut-short.wav": riff(fmt16, chunk(b"data", samples * 4))[:60],
        "fmt-18-bytes.wav": riff(chunk(b"fmt ", struct.pack("<HHIIHHH", 3, 1, 8000, 32000, 4, 32, 0)),
                                 chunk(b"data", struct.pack("<4f", 0.5, -0.5, 1.5, float("nan")))),
    }
    for name, data in seeds.items():
        put("wav", name, data)


# ---- HEIF boxes, photos of every kind, restart markers, project files ----

def box(kind, body, size=None):
    return struct.pack(">I", len(body) + 8 if size is None else size) + kind + body


def heif_box_seeds():
    ftyp = box(b"ftyp", b"heic" + b"\0\0\0\0" + b"mif1heic")
    put("heifboxes", "ftyp-meta-mdat", ftyp + box(b"meta", b"\0" * 12) + box(b"mdat", b"\x11" * 8))
    put("heifboxes", "large-size-box", ftyp + struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 24) + b"\x22" * 8)
    put("heifboxes", "to-the-end-box", ftyp + box(b"mdat", b"\x33" * 9, size=0))
    put("heifboxes", "cut-short", ftyp + box(b"mdat", b"\x44" * 4, size=40))
    png = made([CONVERT, "-size", "8x8", "gradient:red-blue"], ".png")
    with tempfile.TemporaryDirectory() as folder:
        source, heic = os.path.join(folder, "in.png"), os.path.join(folder, "out.heic")
        with open(source, "wb") as f:
            f.write(png)
        run("heif-enc", "-q", "10", source, "-o", heic)
        with open(heic, "rb") as f:
            put("heifboxes", "heic-8x8.heic", f.read())


def icc_profile():
    """A small matrix profile that is not sRGB: wide primaries, gamma 2.2."""
    def s15(v):
        return struct.pack(">i", round(v * 65536))

    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)

    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, round(2.2 * 256)) + b"\0\0"
    tags = [(b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.5151, 0.2412, -0.0011)),
            (b"gXYZ", xyz(0.292, 0.6922, 0.0419)), (b"bXYZ", xyz(0.1571, 0.0666, 0.7841)),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
    at = 128 + 4 + 12 * len(tags)
    table, data = b"", b""
    for sig, body in tags:
        table += sig + struct.pack(">II", at + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    size = at + len(data)
    header = struct.pack(">I", size) + b"\0\0\0\0" + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ "
    header += b"\0" * 12 + b"acsp" + b"\0" * 24 + s15(0.9642) + s15(1.0) + s15(0.8249)
    header += b"\0" * (128 - len(header))
    return header + struct.pack(">I", len(tags)) + table + data


def with_icc(jpeg, profile, pieces):
    """The JPEG with its profile in APP2 segments, pieces of about equal size."""
    step = -(-len(profile) // pieces)
    segments = b""
    for n in range(pieces):
        payload = b"ICC_PROFILE\0" + bytes([n + 1, pieces]) + profile[n * step:(n + 1) * step]
        segments += b"\xff\xe2" + struct.pack(">H", len(payload) + 2) + payload
    return jpeg[:2] + segments + jpeg[2:]


def picture_seeds():
    picture = ["-size", "8x6", "gradient:red-blue"]
    jpeg = made([CONVERT, *picture, "-sampling-factor", "1x1", "-quality", "70"], ".jpg")
    put("picturesniff", "full-chroma.jpg", jpeg)
    put("picturesniff", "subsampled.jpg", made([CONVERT, *picture, "-sampling-factor", "2x2"], ".jpg"))
    put("picturesniff", "cmyk.jpg", made([CONVERT, *picture, "-colorspace", "CMYK"], ".jpg"))
    put("picturesniff", "icc-in-two-pieces.jpg", with_icc(jpeg, icc_profile(), 2))
    for ext in ("png", "gif", "webp", "tiff", "bmp"):
        put("picturesniff", "picture." + ext, made([CONVERT, *picture, "-depth", "8"], "." + ext))
    # Found by the fuzzer: refused, yet said to go into albums as it is.
    put("picturesniff", "bitmap-cut-short.bmp", made([CONVERT, *picture, "-depth", "8"], ".bmp")[:-24])
    put("picturesniff", "lossless.webp", made([CONVERT, *picture, "-define", "webp:lossless=true"], ".webp"))
    put("picturesniff", "heic-brands", box(b"ftyp", b"mif1\0\0\0\0mif1heic") + box(b"meta", b"\0" * 4))
    put("picturesniff", "avif-brands", box(b"ftyp", b"avif\0\0\0\0avifmif1miaf") + box(b"meta", b"\0" * 4))


def restart_seeds():
    """Tall enough (256 rows) for the viewer to decode in two halves."""
    def tall(*options, grey=False):
        source = made([CONVERT, "-size", "16x272", "gradient:red-blue", *(["-colorspace", "Gray"] if grey else []),
                       "-quality", "50"], ".ppm" if not grey else ".pgm")
        return subprocess.run(["cjpeg", *options], input=source, check=True, capture_output=True).stdout

    put("restartcut", "every-row-420.jpg", tall("-sample", "2x2", "-restart", "1"))
    put("restartcut", "every-3-blocks-444.jpg", tall("-sample", "1x1", "-restart", "3B"))
    put("restartcut", "every-5-blocks-422.jpg", tall("-sample", "2x1", "-restart", "5B"))
    put("restartcut", "grey-every-row.jpg", tall("-restart", "1", grey=True))


PROJECTS = {
    "plain.orv": b"[Paths]\r\nFolder=/home/u/Trip/\r\nImages=/home/u/Trip/Images/\r\nWavs=/home/u/Trip/Wavs/\r\n"
                 b"ImageList=/home/u/a.jpg,/home/u/b.heic,\r\nWavFile=/home/u/m.mp3\r\nBgImageFile=/home/u/bg.bmp\r\n"
                 b"[Settings]\r\nBgImgIsTiled=1\r\nPicDelay=4500\r\n",
    "exact-names.orv": b"[Paths]\nImageList=/p/a,b.jpg,/p/c.jpg, /p/d.jpg ,\nWavFile=/p/m ?x.wav\n"
                       b"[ExactPaths]\nWavFile=%2Fp%2Fm%20%0Ax.wav\n"
                       b"[PhotoList]\nCount=3\nPhoto0=%2Fp%2Fa%2Cb.jpg\nPhoto1=%2Fp%2Fc.jpg\nPhoto2=%20%2Fp%2Fd.jpg%20\n",
    "not-utf8.orv": b"[Paths]\nImageList=/p/caf\xe9.jpg,/p/\xff\xfe.jpg,\nBgImageFile=/p/\xc3(.bmp\n"
                    b"[Settings]\nPicDelay=0x10\n",
    "stale-photo-list.orv": b"[Paths]\nImageList=/p/x.jpg,\n[PhotoList]\nCount=2\nPhoto0=%2Fp%2Fa.jpg\nPhoto01=%2Fq\n",
}


def project_seeds():
    for name, data in PROJECTS.items():
        put("projectfile", name, data)


MAKERS = {
    "jpegrisk": jpeg_seeds, "exif": jpeg_seeds, "bitmap": bmp_seeds, "wav": lambda: (sox_seeds(), wav_seeds()),
    "heifboxes": heif_box_seeds, "picturesniff": picture_seeds, "restartcut": restart_seeds,
    "projectfile": project_seeds,
}


def main():
    for tool in (CONVERT, "jpegtran", "cjpeg", "sox", "heif-enc"):
        if not shutil.which(tool):
            sys.exit(f"make_seeds: {tool} is needed (imagemagick, libjpeg-turbo-progs, sox, libheif-examples)")
    targets = sys.argv[1:] or list(MAKERS)
    for target in targets:
        shutil.rmtree(os.path.join(SEEDS, target), ignore_errors=True)
    for make in dict.fromkeys(MAKERS[target] for target in targets):
        make()


if __name__ == "__main__":
    main()
