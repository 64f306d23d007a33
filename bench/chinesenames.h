#pragma once

// Random Chinese personal names for the benchmarks: a common surname and one
// or two GB2312 characters, mostly level 1 and some level 2, as in real
// customer lists.

#include <QRandomGenerator>
#include <QStringList>
#include <QTextCodec>

inline QStringList chineseNames(int count, quint32 seed)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    const QStringList surnames = QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 "
                                                   "郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 袁 潘 于 蒋 蔡 "
                                                   "余 杜 叶 程 苏 魏 吕 丁 任 沈 欧阳 司马 诸葛 濮 翟 缪")
                                     .split(QLatin1Char(' '));
    QRandomGenerator random(seed);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = surnames.at(random.bounded(surnames.size()));
        const int given = 1 + random.bounded(2);
        for (int c = 0; c < given; ++c) {
            const bool levelTwo = random.bounded(10) == 0;
            const int lead = levelTwo ? 0xD8 + random.bounded(0xF7 - 0xD8 + 1) : 0xB0 + random.bounded(0xD6 - 0xB0 + 1);
            const int trail = 0xA1 + random.bounded(0xFE - 0xA1 + 1);
            const char bytes[] = { char(lead), char(trail) };
            name += gbk->toUnicode(bytes, 2);
        }
        names.append(name);
    }
    return names;
}
