// Draws the two themes the program ships ("Oceano" and "Cerrado") into a
// folder: the theme files, their wallpapers, the icons of the tool buttons
// and windows, and the opening and closing sounds. Everything is made here,
// so the files may be shipped freely (see LICENSE.txt beside them).
//   remetix-theme-maker OUTPUT_FOLDER

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace {

// One theme: its colors feed wallpaper and icon, and its notes and soft flag feed wave.
struct Style
{
    const char *name;    // theme file base name
    const char *prefix;  // file name prefix of its pictures and sounds
    QColor sky, ground, accent, tile;
    double notes[2][3];  // opening and closing tones, Hz
    bool soft;           // rounder tone
};

// main picks the ocean drawing by the name "Oceano", so renaming that entry changes how it is
// drawn.
const Style kStyles[] = {
    {"Oceano", "oceano", QColor(10, 60, 120), QColor(0, 150, 170), QColor(250, 250, 235), QColor(20, 90, 160),
     {{523.25, 659.25, 783.99}, {783.99, 659.25, 523.25}}, false},
    {"Cerrado", "cerrado", QColor(240, 170, 80), QColor(110, 120, 40), QColor(255, 236, 160), QColor(150, 80, 30),
     {{392.00, 493.88, 587.33}, {587.33, 493.88, 392.00}}, true},
};

// Window or button name (key of "Icones") -> the letters on its icon.
const std::pair<const char *, const char *> kIcons[] = {
    {"ForPri", "RX"},  {"ForCli", "Cli"}, {"ForEtq", "Etq"},   {"ForCep", "CEP"},  {"ForEmp", "Emp"},
    {"ForCalc", "+-"}, {"ForPer", "31"},  {"ForBac", "Bkp"},   {"ForOpr", "Opr"},  {"ForFor", "For"},
    {"ForVendas", "$"}, {"ForNiv", "Niv"}, {"ForImp", "Imp"},  {"ForTit", "Tit"},  {"ForExp", "CSV"},
    {"ForPerso", "Ap"}, {"ForCfEtq", "Sel"}, {"ForFrase", "\""}, {"ForSob", "?"},
};

// Draws an 800×600 picture: a vertical gradient from the sky color to a lighter sky, then five
// ground bands. With ocean, the bands are small waves outlined in the accent color. Otherwise they
// are broad hills under a sun disc of radius 70.
QImage wallpaper(const Style &s, bool ocean)
{
    QImage image(800, 600, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, s.sky);
    sky.setColorAt(1, s.sky.lighter(160));
    p.fillRect(image.rect(), sky);
    if (!ocean) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.accent);
        p.drawEllipse(QPointF(600, 170), 70, 70);
    }
    // Each band starts 60 px lower, at 330, 390, … 570. Later bands are painted over earlier ones,
    // so the lower, nearer ones cover the farther.
    for (int band = 0; band < 5; ++band) {
        QPainterPath path;
        const double base = 330 + band * 60;
        // The path starts and ends on the bottom edge, so the fill covers everything below the
        // curve.
        path.moveTo(0, 600);
        path.lineTo(0, base);
        for (int x = 0; x <= 800; x += 10) {
            // Waves swing ±14 px with a period of about 377 px. Hills rise up to 40 px above base
            // with a period of about 1445 px. The per-band phase shift keeps the crests from
            // lining up.
            const double y = ocean ? base + 14 * std::sin(x / 60.0 + band * 1.3) : base - 40 * std::sin(x / 230.0 + band * 0.9);
            path.lineTo(x, y);
        }
        path.lineTo(800, 600);
        // darker(100) leaves band 0 unchanged, while band 4 gets darker(172). Alpha 220 lets the
        // bands beneath show through slightly.
        QColor c = s.ground.darker(100 + band * 18);
        c.setAlpha(220);
        p.setPen(ocean ? QPen(s.accent, 1.5) : Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
    }
    return image;
}

// A 32×32 transparent tile with a gradient fill: a circle for the ocean theme, a rounded square
// otherwise. The letters are centered on it in the accent color.
QImage icon(const Style &s, const QString &letters, bool ocean)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, s.tile.lighter(140));
    g.setColorAt(1, s.tile);
    p.setBrush(g);
    p.setPen(QPen(s.tile.darker(150), 1));
    if (ocean)
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    else
        p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 3, 3);
    QFont f(QStringLiteral("Sans"));
    // Three-character labels such as "CEP" get 10 px so they fit in 32 px. One- or two-character
    // labels such as "RX" or "$" get 13 px.
    f.setPixelSize(letters.size() > 2 ? 10 : 13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(s.accent);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, letters);
    return image;
}

// 16-bit mono PCM: the notes one after another, each fading out.
QByteArray wave(const double (&notes)[3], bool soft)
{
    // perNote is 3675 samples, about 1/6 s. The last note is twice as long, so there are 14700
    // samples in all, or 29400 data bytes.
    const int rate = 22050;
    const int perNote = rate / 6;
    QByteArray samples;
    for (int n = 0; n < 3; ++n) {
        const double hz = notes[n];
        const int length = n == 2 ? perNote * 2 : perNote;
        for (int i = 0; i < length; ++i) {
            const double t = double(i) / rate;
            // The fade scale is always perNote*2, so the first two notes end near exp(-3) ≈ 0.05
            // and the last near exp(-6). Because i restarts, each note begins at full volume.
            const double fade = std::exp(-6.0 * i / (perNote * 2));
            double v = std::sin(2 * M_PI * hz * t);
            if (!soft)
                v = 0.7 * v + 0.3 * std::sin(4 * M_PI * hz * t);
            const qint16 sample = qint16(v * fade * 9000);
            char bytes[2];
            qToLittleEndian(sample, bytes);
            samples.append(bytes, 2);
        }
    }
    // Standard 44-byte WAV header. The RIFF size is 36 plus the data bytes. The 16-byte fmt chunk
    // holds PCM (1), mono (1), the rate, bytes per second rate*2, block align 2 and 16 bits.
    QByteArray out("RIFF");
    char word[4];
    const auto put32 = [&](quint32 v) {
        qToLittleEndian(v, word);
        out.append(word, 4);
    };
    const auto put16 = [&](quint16 v) {
        qToLittleEndian(v, word);
        out.append(word, 2);
    };
    put32(quint32(36 + samples.size()));
    out.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(quint32(samples.size()));
    out.append(samples);
    return out;
}

// Succeeds only if the file opens, and is truncated, and every byte is written.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const char kLicense[] =
    "Temas Oceano e Cerrado (arquivos .tat, imagens .bmp e .png, sons .wav)\r\n"
    "\r\n"
    "Estes arquivos foram gerados pelo programa remetix-theme-maker, parte do\r\n"
    "Remetix, sem usar obra de terceiros. Ficam dedicados ao dominio publico\r\n"
    "(CC0 1.0 Universal): podem ser copiados, alterados e distribuidos com o\r\n"
    "programa ou sem ele, sem pedir permissao.\r\n";

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text with QFont into a QImage needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: remetix-theme-maker PASTA\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(out.path()))
        return 1;
    // Once ok is false, && skips every later save and write, but the loops still run.
    bool ok = write(out.filePath(QStringLiteral("LICENSE.txt")), kLicense);
    for (const Style &s : kStyles) {
        const bool ocean = QLatin1String(s.name) == QLatin1String("Oceano");
        const QString prefix = QString::fromLatin1(s.prefix);
        ok = ok && wallpaper(s, ocean).save(out.filePath(prefix + QStringLiteral("-papel.bmp")), "BMP");
        // The theme text names the files relative to its own folder. Each kIcons entry adds a line
        // such as "ForCli=oceano-forcli.png".
        QByteArray theme = "[Geral]\r\npapel=" + prefix.toLatin1() + "-papel.bmp\r\nabertura=" + prefix.toLatin1()
                           + "-abertura.wav\r\nsaida=" + prefix.toLatin1() + "-saida.wav\r\n\r\n[Icones]\r\n";
        for (const auto &[key, letters] : kIcons) {
            const QString file = prefix + QLatin1Char('-') + QString::fromLatin1(key).toLower() + QStringLiteral(".png");
            ok = ok && icon(s, QString::fromUtf8(letters), ocean).save(out.filePath(file), "PNG");
            theme += QByteArray(key) + '=' + file.toLatin1() + "\r\n";
        }
        ok = ok && write(out.filePath(prefix + QStringLiteral("-abertura.wav")), wave(s.notes[0], s.soft));
        ok = ok && write(out.filePath(prefix + QStringLiteral("-saida.wav")), wave(s.notes[1], s.soft));
        // The theme file is written last, after the files it names.
        ok = ok && write(out.filePath(QString::fromLatin1(s.name) + QStringLiteral(".tat")), theme);
    }
    if (!ok)
        std::fprintf(stderr, "remetix-theme-maker: falha ao gravar em %s\n", argv[1]);
    // Exit code 0 when everything was written, 1 on a folder or write failure, 2 on wrong
    // arguments.
    return ok ? 0 : 1;
}
