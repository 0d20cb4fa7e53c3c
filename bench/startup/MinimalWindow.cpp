// kf_minimal_window: the smallest Qt Widgets program that shows a window like the program's, the
// baseline for its start-up time and peak memory. It draws Chinese text in the GUI font the
// program picks (the same faces in the same order, 9 points) at the program's window size, so
// the font's loading and the glyphs' drawing count on both sides. It stays open until it is ended
// from outside, so the benchmark script measures it exactly as it measures the program.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.setFixedSize(486, 419);

    QFont font = QApplication::font();
    for (const char* family : {"Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "SimSun"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    font.setPointSize(9);
    window.setFont(font);

    auto* label
        = new QLabel(QStringLiteral("搜索内容：开始搜索 结果数量：10 信息统计：当前页数：0"), &window);
    label->setGeometry(8, 16, 470, 32);
    window.show();
    return QApplication::exec();
}
