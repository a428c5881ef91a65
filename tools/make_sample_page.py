#!/usr/bin/python3
"""Generate Quillora's bundled sample resources.

The sample page shown at start-up and the window icon are not taken from
anywhere: both are drawn by this script, so their origin is clear and they can
be rebuilt at any time.  Run it with no arguments (Debian's /usr/bin/python3
with python3-pil and fonts-liberation installed):

    /usr/bin/python3 tools/make_sample_page.py

It writes, relative to the repository root:

  resources/sample_page.jpg  2112 x 2816 RGB baseline JPEG that looks like a
                             photograph of a printed page of Russian text
  resources/icon.png         128 x 93 RGB (no alpha) window icon

Output is deterministic: all randomness comes from a fixed seed and only
Pillow is used (no numpy).
"""

import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont, ImageOps

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES_DIR = os.path.join(ROOT, "resources")
FONT_DIR = "/usr/share/fonts/truetype/liberation"
SERIF = os.path.join(FONT_DIR, "LiberationSerif-Regular.ttf")

SEED = 20240611

PAGE_W, PAGE_H = 2112, 2816
FONT_PX = 48
LINE_H = 62
MARGIN_L, MARGIN_R = 215, 205
TEXT_TOP = 215           # top of the first line box
TEXT_BOTTOM = 2590       # no line box may extend below this
INDENT = 72
PAGE_NUMBER = "47"

FIRST_LINE = ("Далеко не каждый диктофон соответствует этим требованиям, "
              "поэтому.....")

# Prose that follows the first line.  The page is filled line by line until it
# runs out of room, so the last sentence may break off like a real book page.
PARAGRAPHS = [
    "Прежде чем отправляться в магазин, полезно заранее решить, для каких "
    "задач понадобится аппарат. Журналисту, который записывает интервью на "
    "улице, важны прежде всего чувствительность микрофона и защита от ветра. "
    "Студенту, записывающему лекции в большой аудитории, нужны направленная "
    "запись и долгая работа от одного комплекта батарей. Секретарю, ведущему "
    "протоколы совещаний, пригодится автоматическое включение записи при "
    "появлении голоса.",

    "Главным параметром любого диктофона остаётся качество записи. Оно "
    "зависит от частоты дискретизации, разрядности и способа сжатия звука. "
    "Для записи речи вполне достаточно частоты 16 кГц, однако музыку и живые "
    "выступления лучше записывать с частотой не ниже 44,1 кГц. Чем выше "
    "качество, тем больше места занимает каждая минута, поэтому объём "
    "встроенной памяти и возможность установить карту памяти приобретают "
    "особое значение.",

    "Не менее важен микрофон. Встроенные микрофоны большинства недорогих "
    "моделей хорошо передают голос на расстоянии одного-двух метров, но плохо "
    "справляются с шумом в помещении. Если предстоит записывать собрания или "
    "беседы за круглым столом, разумно выбрать аппарат со стереомикрофоном "
    "или с гнездом для внешнего петличного микрофона.",

    "Следующий вопрос касается питания. Одни диктофоны работают от обычных "
    "пальчиковых батареек, другие — от встроенного аккумулятора, который "
    "заряжается от компьютера. Батарейки удобны в дороге: их можно купить "
    "почти в любом киоске. Аккумулятор избавляет от лишних расходов, но в "
    "самый неподходящий момент может оказаться разряженным.",

    "Наконец, стоит обратить внимание на удобство управления. Кнопки должны "
    "легко нащупываться даже в кармане, а индикатор записи — быть хорошо "
    "заметным. Многие модели позволяют ставить метки во время записи, "
    "ускоренно прослушивать фрагменты и замедлять речь без искажения тембра. "
    "Последняя возможность особенно ценна при расшифровке: она позволяет "
    "набирать текст, не останавливая воспроизведение каждые несколько секунд.",

    "Расшифровка записей — занятие кропотливое. Опытные машинистки советуют "
    "сначала прослушать запись целиком, отметить неразборчивые места и лишь "
    "затем приступать к набору. Фамилии, названия и цифры лучше сразу "
    "уточнять у собеседника, пока беседа свежа в памяти. Час хорошо "
    "записанной речи обычно занимает от четырёх до шести часов работы, а "
    "плохая запись может удвоить это время.",

    "Чтобы запись получилась разборчивой, диктофон кладут поближе к "
    "говорящему, но не вплотную, и подальше от вентиляторов, окон и "
    "телефонов. Под аппарат полезно подложить сложенный платок или блокнот: "
    "так стол меньше передаёт стук и шорох бумаг.",
]


# --------------------------------------------------------------------------
# Text layout
# --------------------------------------------------------------------------

def layout_lines(font, width):
    """Split the prose into lines. Returns (words, justify, indent) tuples."""
    lines = [(FIRST_LINE.split(" "), False, 0)]
    for para in PARAGRAPHS:
        words = para.split(" ")
        indent = INDENT
        current = []
        for word in words:
            trial = " ".join(current + [word])
            if current and font.getlength(trial) > width - indent:
                lines.append((current, True, indent))
                current = [word]
                indent = 0
            else:
                current.append(word)
        if current:
            lines.append((current, False, indent))
    return lines


def draw_line(draw, font, x, y, words, justify, width):
    if not justify or len(words) == 1:
        draw.text((x, y), " ".join(words), font=font, fill=0)
        return
    total = sum(font.getlength(w) for w in words)
    gap = (width - total) / (len(words) - 1)
    pos = float(x)
    for w in words:
        draw.text((round(pos), y), w, font=font, fill=0)
        pos += font.getlength(w) + gap


def render_text_mask():
    """Page text as an L image: 255 = paper, 0 = ink."""
    img = Image.new("L", (PAGE_W, PAGE_H), 255)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(SERIF, FONT_PX)
    width = PAGE_W - MARGIN_L - MARGIN_R
    y = TEXT_TOP
    count = 0
    for words, justify, indent in layout_lines(font, width):
        if y + LINE_H > TEXT_BOTTOM:
            break
        draw_line(draw, font, MARGIN_L + indent, y, words, justify,
                  width - indent)
        y += LINE_H
        count += 1
    num_font = ImageFont.truetype(SERIF, 42)
    nw = num_font.getlength(PAGE_NUMBER)
    draw.text(((PAGE_W - nw) / 2 + (MARGIN_L - MARGIN_R) / 2, 2665),
              PAGE_NUMBER, font=num_font, fill=0)
    return img, count


# --------------------------------------------------------------------------
# Photographic look
# --------------------------------------------------------------------------

def smooth_field(rng, cols, rows, size, lo, hi):
    """Low-frequency random L field: a tiny random grid scaled up bicubically."""
    small = Image.new("L", (cols, rows))
    small.putdata([rng.randint(lo, hi) for _ in range(cols * rows)])
    return small.resize(size, Image.BICUBIC)


def lighting(size):
    """Uneven lighting: brighter towards upper right, darker at the gutter
    (left edge) and corners.  Returns an RGB multiplier image."""
    cols, rows = 44, 58
    small = Image.new("L", (cols, rows))
    data = []
    for j in range(rows):
        v = j / (rows - 1)
        for i in range(cols):
            u = i / (cols - 1)
            val = 0.95
            val += 0.05 * (u - 0.5) - 0.05 * (v - 0.5)       # light from top right
            dx, dy = (u - 0.55) / 0.75, (v - 0.45) / 0.8
            val -= 0.11 * (dx * dx + dy * dy) ** 1.5         # vignette
            val -= 0.10 * math.exp(-u / 0.045)               # gutter shadow
            data.append(max(0, min(255, int(round(val * 255)))))
    small.putdata(data)
    return small.resize(size, Image.BICUBIC)


def add_noise(img, rng, amplitude):
    """Add mild monochrome grain (triangular distribution, +-amplitude)."""
    w, h = img.size
    n = w * h
    a = Image.frombytes("L", (w, h), rng.randbytes(n))
    b = Image.frombytes("L", (w, h), rng.randbytes(n))
    # (a + b) / 2 is triangular around 127.5; rescale to 128 +- amplitude
    tri = ImageChops.add(a, b, scale=2.0)
    lut = [128 + round((v - 127.5) / 127.5 * amplitude) for v in range(256)]
    tri = tri.point(lut)
    return ImageChops.add(img, Image.merge("RGB", (tri, tri, tri)),
                          scale=1.0, offset=-128)


def table_background(rng, size):
    """Dark wooden table surface."""
    w, h = size
    # Grain: stretched random columns run roughly along the long axis.
    grain = smooth_field(rng, 90, 12, size, 0, 255)
    grain = grain.filter(ImageFilter.GaussianBlur(6))
    dark = (58, 38, 26)
    light = (96, 66, 44)
    wood = ImageOps.colorize(grain, black=dark, white=light)
    shade = lighting(size).point(lambda v: int(v * 0.9))
    return ImageChops.multiply(wood, Image.merge("RGB", (shade,) * 3))


def make_sample_page(path):
    rng = random.Random(SEED)
    text, count = render_text_mask()

    # Ink is never pure black; paper is warm off-white.
    paper = (236, 226, 204)
    ink = (46, 40, 36)
    page = ImageOps.colorize(text, black=ink, white=paper)

    # Slight blotchiness of the paper and ink.
    blotch = smooth_field(rng, 9, 12, page.size, 236, 255)
    fibre = smooth_field(rng, 264, 352, page.size, 246, 255)
    blotch = ImageChops.multiply(blotch, fibre.point(lambda v: min(255, v + 4)))
    page = ImageChops.multiply(page, Image.merge("RGB", (blotch,) * 3))

    # Lighting of the photo.
    light = lighting(page.size)
    page = ImageChops.multiply(page, Image.merge("RGB", (light,) * 3))

    # Place the page, slightly smaller and tilted, on the table.
    scale = 0.975
    pw, ph = round(PAGE_W * scale), round(PAGE_H * scale)
    page = page.resize((pw, ph), Image.LANCZOS)
    angle = 0.85  # degrees, counter-clockwise
    mask = Image.new("L", (pw, ph), 255)
    page_r = page.rotate(angle, resample=Image.BICUBIC, expand=True)
    mask_r = mask.rotate(angle, resample=Image.BICUBIC, expand=True)

    photo = table_background(rng, (PAGE_W, PAGE_H))
    ox = (PAGE_W - page_r.width) // 2 + 6
    oy = (PAGE_H - page_r.height) // 2 - 4
    # Soft shadow under the page.
    shadow = Image.new("L", (PAGE_W, PAGE_H), 0)
    shadow.paste(mask_r, (ox + 10, oy + 14))
    shadow = shadow.filter(ImageFilter.GaussianBlur(18)).point(
        lambda v: int(v * 0.55))
    photo = Image.composite(Image.new("RGB", photo.size, (20, 12, 8)), photo,
                            shadow)
    photo.paste(page_r, (ox, oy), mask_r)

    # Camera softness, then sensor grain, then a final hint of blur so the
    # grain is not perfectly per-pixel (cheaper to compress, more natural).
    photo = photo.filter(ImageFilter.GaussianBlur(1.1))
    photo = add_noise(photo, rng, 5)
    photo = photo.filter(ImageFilter.GaussianBlur(0.45))

    assert photo.size == (PAGE_W, PAGE_H) and photo.mode == "RGB"
    photo.save(path, "JPEG", quality=76, subsampling="4:2:0", optimize=True,
               progressive=False)
    return count


# --------------------------------------------------------------------------
# Icon
# --------------------------------------------------------------------------

def make_icon(path):
    s = 4                      # supersampling factor
    W, H = 128, 93
    img = Image.new("RGB", (W * s, H * s), (44, 84, 122))
    d = ImageDraw.Draw(img)

    def box(x0, y0, x1, y1):
        return [round(x0 * s), round(y0 * s), round(x1 * s), round(y1 * s)]

    def poly(points):
        return [(round(x * s), round(y * s)) for x, y in points]

    # Background: subtle lighter band.
    d.rectangle(box(0, 0, W, 30), fill=(52, 96, 138))

    # Page with a folded top-right corner and a shadow.
    px0, py0, px1, py1, fold = 22, 9, 82, 86, 14
    page_pts = [(px0, py0), (px1 - fold, py0), (px1, py0 + fold),
                (px1, py1), (px0, py1)]
    d.polygon(poly([(x + 3, y + 3) for x, y in page_pts]), fill=(28, 56, 84))
    d.polygon(poly(page_pts), fill=(250, 246, 234))
    d.polygon(poly([(px1 - fold, py0), (px1 - fold, py0 + fold),
                    (px1, py0 + fold)]), fill=(214, 206, 186))

    # Lines of "text".
    rng = random.Random(SEED + 1)
    y = 22
    line_no = 0
    while y < 80:
        x0 = px0 + 7 + (5 if line_no in (0, 5) else 0)
        right = px1 - 7 - (fold - 4 if y < py0 + fold + 2 else 0)
        if line_no in (4, 8):
            right = x0 + rng.randint(14, 28)
        d.rounded_rectangle(box(x0, y, right, y + 3), radius=1.5 * s,
                            fill=(96, 104, 120))
        y += 6.5
        line_no += 1

    # Quill / pen lying diagonally across the lower right.
    # Direction from nib (lower left) to feather tip (upper right).
    nib = (64, 78)
    tip = (118, 12)
    ux, uy = tip[0] - nib[0], tip[1] - nib[1]
    length = math.hypot(ux, uy)
    ux, uy = ux / length, uy / length
    nx, ny = -uy, ux          # normal

    def at(t, off):
        return (nib[0] + ux * t + nx * off, nib[1] + uy * t + ny * off)

    # Feather vane: widest around the middle, curved outline.
    vane = []
    for k in range(0, 21):
        t = 14 + (length - 14) * k / 20
        f = math.sin(math.pi * k / 20) ** 0.8
        vane.append(at(t, 9.5 * f))
    for k in range(20, -1, -1):
        t = 14 + (length - 14) * k / 20
        f = math.sin(math.pi * k / 20) ** 0.8
        vane.append(at(t, -6.5 * f))
    d.polygon(poly(vane), fill=(236, 170, 60))
    # Darker half of the vane.
    half = vane[:21] + [at(length, 0), at(14, 0)]
    d.polygon(poly(half), fill=(214, 138, 40))
    # Barbs.
    for k in range(3, 19, 3):
        t = 14 + (length - 14) * k / 20
        a = at(t, 0)
        b = at(t + 6, 8 * math.sin(math.pi * k / 20) ** 0.8)
        d.line(poly([a, b]), fill=(250, 214, 140), width=s)
    # Shaft.
    d.line(poly([at(10, 0), at(length + 2, 0)]), fill=(120, 72, 30),
           width=round(1.6 * s))
    # Nib.
    d.polygon(poly([at(0, 0), at(13, 2.8), at(13, -2.8)]), fill=(40, 40, 48))
    d.line(poly([at(2, 0), at(9, 0)]), fill=(150, 150, 160), width=s)

    icon = img.resize((W, H), Image.LANCZOS)
    assert icon.size == (W, H) and icon.mode == "RGB"
    icon.save(path, "PNG", optimize=True)


def main():
    os.makedirs(RES_DIR, exist_ok=True)
    page_path = os.path.join(RES_DIR, "sample_page.jpg")
    icon_path = os.path.join(RES_DIR, "icon.png")
    lines = make_sample_page(page_path)
    make_icon(icon_path)
    print("%s: %d bytes, %d text lines" % (
        os.path.relpath(page_path, ROOT), os.path.getsize(page_path), lines))
    print("%s: %d bytes" % (
        os.path.relpath(icon_path, ROOT), os.path.getsize(icon_path)))


if __name__ == "__main__":
    main()
