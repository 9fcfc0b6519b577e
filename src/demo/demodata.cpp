/*
 * Fills an open company data set with a repeatable two-year demonstration sample: goods with their
 * category tree, employees, customers (carriers among them), the company profile and any number of
 * delivery notes up to today. DemoData::seed builds a Generator whose run opens one transaction,
 * refuses when any note exists, then calls the make steps in a fixed order: goods, employees,
 * customers, notes, since customers take handlers from the employee list and notes draw on both
 * in-memory lists. Two private Random generators keep the result independent of library
 * distributions: a fixed-seed one for master data and one seeded by the note count for the notes.
 * Notes go through NoteStore::Batch; from 10000 notes the plain note indexes are dropped before
 * the load and rebuilt after it, and SQLite gets a larger page cache while the load runs.
 */
#include "demodata.h"

#include "clock.h"
#include "dberror.h"
#include "notestore.h"
#include "quickcodes.h"
#include "schema.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// ---------------------------------------------------------------------------
// Random numbers: our own generator (splitmix64), so that the sample does not
// change with the standard library's distributions.

class Random {
public:
    // Equal seeds give equal sequences, which is what makes each part of the sample repeatable.
    explicit Random(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        // The += both advances the stored state by a fixed constant and yields the value to mix,
        // so each draw depends only on the seed and the number of earlier draws.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // In [0, n).
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    // In [lo, hi].
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // chance(0.04) is true for about 4 % of draws; p = 0 is never true and p = 1 always is, as
    // unit() stays below 1.
    bool chance(double p) { return unit() < p; }
    // The list must not be empty, since below(0) gives 0 and at(0) is then out of range. A
    // one-element list consumes no draw, because below(1) returns 0 without calling next().
    template <typename T> const T &pick(const QList<T> &list) { return list.at(below(int(list.size()))); }
    // Each digit costs one draw, so digits(8) advances the generator eight times; leading zeros
    // are kept, which a number conversion would lose.
    QString digits(int n)
    {
        QString s;
        s.reserve(n);
        for (int i = 0; i < n; ++i)
            s += QLatin1Char(char('0' + below(10)));
        return s;
    }

private:
    quint64 m_state;
};

// Picks an index by weight.
class WeightedPick {
public:
    // Weights are appended in index order and m_cumulative holds running totals: weights 1, 3 and
    // 2 give 1, 4 and 6.
    void add(double weight)
    {
        m_total += weight;
        m_cumulative.append(m_total);
    }
    // Draws x in [0, total) and finds the first running total above it: with totals 1, 4, 6, x =
    // 2.5 lands on index 1 and x = 0.7 on index 0, so each index wins in proportion to its weight.
    // The qMin keeps the result a valid index should rounding leave x at the last total.
    int pick(Random &rng) const
    {
        const double x = rng.unit() * m_total;
        const auto it = std::upper_bound(m_cumulative.cbegin(), m_cumulative.cend(), x);
        return qMin(int(it - m_cumulative.cbegin()), int(m_cumulative.size()) - 1);
    }
    int size() const { return int(m_cumulative.size()); }

private:
    QList<double> m_cumulative;
    double m_total = 0;
};

// Every Chinese literal of the tables goes through here, so the UTF-8 bytes of the source become
// QString text.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList split(const char *text)
{
    const QString s = u8(text);
    // An empty field gives an empty list rather than one empty element; that is how products
    // without colours are told apart from those with one.
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char('|'));
}

// ---------------------------------------------------------------------------
// Sample names. The quick codes are the pinyin initials of the names, written
// here by hand; letters and digits in a name are kept as they are.

struct ProductRow {
    // The three names form a path; rows sharing a path, such as the several toilet-paper rows, end
    // up in one category.
    const char *top, *middle, *leaf; // category path
    const char *name;
    // The hand-written quick code of the name; it becomes the IMCode of every goods item made from
    // the row.
    const char *im;
    const char *unit;
    const char *models;  // sizes or models (规格): one goods item each
    const char *brands;  // a brand is chosen per goods item
    const char *colours; // may be empty
    // Kept as text so that its count of decimals sets how precisely every price of this product is
    // rounded: "0.0685" gives four, "6.50" two.
    const char *price;   // delivery price of the first size
};

// Goods priced with three or four decimals (small parts sold by the piece)
// are only ever sold in whole numbers, so quantity × price never needs more
// than four decimals.
const ProductRow Products[] = {
    {"五金工具", "手动工具", "螺丝刀", "十字螺丝刀", "SZLSD", "把", "PH1×75mm|PH2×100mm|PH2×150mm",
     "钢盾|巨匠", "红黑|黄黑", "6.50"},
    {"五金工具", "手动工具", "螺丝刀", "一字螺丝刀", "YZLSD", "把", "3×75mm|5×100mm|6×150mm", "钢盾|巨匠",
     "红黑", "5.80"},
    {"五金工具", "手动工具", "扳手", "活动扳手", "HDBS", "把", "6寸|8寸|10寸|12寸", "钢盾|威力达", "",
     "18.50"},
    {"五金工具", "手动工具", "扳手", "两用扳手", "LYBS", "把", "10mm|13mm|17mm", "钢盾|威力达", "", "7.20"},
    {"五金工具", "手动工具", "钳子", "钢丝钳", "GSQ", "把", "6寸|7寸|8寸", "巨匠|威力达", "红黑", "16.80"},
    {"五金工具", "手动工具", "钳子", "尖嘴钳", "JZQ", "把", "5寸|6寸", "巨匠|威力达", "红黑", "12.50"},
    {"五金工具", "手动工具", "钳子", "水口钳", "SKQ", "把", "5寸|6寸", "巨匠", "", "9.80"},
    {"五金工具", "手动工具", "锤子", "羊角锤", "YJC", "把", "0.5kg|0.75kg", "钢盾|巨匠", "", "22.00"},
    {"五金工具", "手动工具", "量具", "钢卷尺", "GJC", "把", "3m|5m|7.5m", "巨匠", "黄色", "8.50"},
    {"五金工具", "紧固件", "螺丝", "十字自攻螺丝", "SZZGLS", "个", "M3×12|M4×20|M4×30|M5×40", "固特|强力", "",
     "0.035"},
    {"五金工具", "紧固件", "螺丝", "不锈钢六角螺栓", "BXGLJLS", "个", "M6×30|M8×40|M10×50", "固特|强力", "",
     "0.42"},
    {"五金工具", "紧固件", "膨胀螺栓", "铁膨胀螺栓", "TPZLS", "套", "M6×60|M8×80|M10×100", "固特|强力", "",
     "0.65"},
    {"五金工具", "紧固件", "铆钉", "抽芯铆钉", "CXMD", "个", "3.2×8|4×10|4.8×12", "固特", "", "0.0685"},
    {"五金工具", "紧固件", "垫片", "平垫片", "PDP", "个", "M6|M8|M10", "固特", "", "0.0450"},
    {"五金工具", "五金配件", "合页", "不锈钢合页", "BXGHY", "个", "3寸|4寸|5寸", "固特|钢盾", "", "4.80"},
    {"五金工具", "五金配件", "门锁", "执手门锁", "ZSMS", "套", "通用型|静音型", "钢盾", "银色|古铜色",
     "85.00"},
    {"五金工具", "五金配件", "滑轨", "抽屉滑轨", "CTHG", "副", "30cm|40cm|50cm", "固特", "", "12.00"},
    {"五金工具", "电动工具配件", "钻头", "麻花钻头", "MHZT", "支", "3mm|5mm|6mm|8mm|10mm", "威力达|钢盾", "",
     "2.80"},
    {"五金工具", "电动工具配件", "钻头", "冲击钻头", "CJZT", "支", "6×110mm|8×150mm|10×210mm", "威力达", "",
     "4.50"},
    {"五金工具", "电动工具配件", "切割片", "树脂切割片", "SZQGP", "片", "105×1.2mm|350×3mm", "威力达|锋锐",
     "", "1.85"},
    {"五金工具", "电动工具配件", "切割片", "角磨机磨片", "JMJMP", "片", "100×6mm", "锋锐", "", "2.60"},
    {"五金工具", "电工材料", "电线", "BV铜芯电线", "BVTXDX", "卷", "1.5平方|2.5平方|4平方|6平方", "亮星|安迅",
     "红色|蓝色|黄绿|黑色", "168.00"},
    {"五金工具", "电工材料", "电线", "护套线", "HTX", "米", "RVV2×1.0|RVV3×1.5", "亮星", "白色", "3.20"},
    {"五金工具", "电工材料", "开关插座", "五孔插座", "WKCZ", "个", "86型|86型带开关", "亮星|华彩",
     "白色|金色", "8.50"},
    {"五金工具", "电工材料", "开关插座", "单开单控开关", "DKDKKG", "个", "86型", "亮星|华彩", "白色", "6.20"},
    {"五金工具", "电工材料", "开关插座", "排插", "PC", "个", "3位1.8米|4位3米|6位5米", "安迅|华彩", "白色",
     "29.00"},
    {"五金工具", "电工材料", "胶布", "电工胶布", "DGJB", "卷", "18mm×10m|18mm×20m", "安迅", "黑色|红色|蓝色",
     "2.20"},
    {"办公文具", "书写工具", "中性笔", "中性笔", "ZXB", "支", "0.5mm|0.38mm", "墨点|优写", "黑色|蓝色|红色",
     "1.50"},
    {"办公文具", "书写工具", "中性笔", "中性笔替芯", "ZXBTX", "支", "0.5mm|0.38mm", "墨点|优写", "黑色|蓝色",
     "0.60"},
    {"办公文具", "书写工具", "记号笔", "油性记号笔", "YXJHB", "支", "双头|单头", "墨点|书韵", "黑色|红色",
     "2.30"},
    {"办公文具", "书写工具", "记号笔", "白板笔", "BBB", "支", "可擦", "墨点|书韵", "黑色|蓝色|红色", "2.00"},
    {"办公文具", "书写工具", "铅笔", "铅笔", "QB", "支", "HB|2B", "书韵", "", "0.45"},
    {"办公文具", "书写工具", "铅笔", "橡皮擦", "XPC", "块", "4B大号|小号", "书韵", "白色", "0.80"},
    {"办公文具", "纸张本册", "复印纸", "A4复印纸", "A4FYZ", "箱", "70g 5包/箱|80g 5包/箱", "雪莲|书韵", "",
     "135.00"},
    {"办公文具", "纸张本册", "复印纸", "A3复印纸", "A3FYZ", "箱", "70g 5包/箱|80g 5包/箱", "雪莲", "",
     "265.00"},
    {"办公文具", "纸张本册", "复印纸", "彩色复印纸", "CSFYZ", "包", "A4 80g 100张", "雪莲", "粉红|浅蓝|浅黄",
     "18.00"},
    {"办公文具", "纸张本册", "笔记本", "胶套笔记本", "JTBJB", "本", "A5 100页|B5 120页", "书韵|优写",
     "黑色|蓝色", "6.80"},
    {"办公文具", "纸张本册", "笔记本", "线圈本", "XQB", "本", "A5|B5", "书韵", "", "4.50"},
    {"办公文具", "纸张本册", "便签", "便利贴", "BLT", "本", "76×76mm|76×127mm", "优写", "黄色|粉色", "2.40"},
    {"办公文具", "办公用品", "文件管理", "文件夹", "WJJ", "个", "A4单夹|A4双夹", "书韵|优写", "蓝色|黑色",
     "4.20"},
    {"办公文具", "办公用品", "文件管理", "档案盒", "DAH", "个", "35mm|55mm", "书韵", "蓝色", "3.80"},
    {"办公文具", "办公用品", "文件管理", "透明胶带", "TMJD", "卷", "48mm×100m|60mm×100m", "优写", "", "4.50"},
    {"办公文具", "办公用品", "装订用品", "订书机", "DSJ", "个", "12号|24/6", "墨点|优写", "黑色|蓝色",
     "12.50"},
    {"办公文具", "办公用品", "装订用品", "订书钉", "DSD", "盒", "12号|24/6", "墨点", "", "1.20"},
    {"办公文具", "办公用品", "装订用品", "燕尾夹", "YWJ", "个", "15mm|25mm|32mm|41mm", "优写", "黑色",
     "0.285"},
    {"办公文具", "办公用品", "计算器", "桌面计算器", "ZMJSQ", "台", "12位|12位语音", "墨点", "黑色|白色",
     "28.00"},
    {"办公文具", "办公用品", "打印耗材", "硒鼓", "XG", "个", "12A|88A|388A", "印佳", "黑色", "95.00"},
    {"办公文具", "办公用品", "打印耗材", "墨盒", "MH", "个", "黑色|彩色", "印佳", "", "68.00"},
    {"食品饮料", "饮料", "饮用水", "饮用纯净水", "YYCJS", "箱", "550ml×24瓶|350ml×24瓶", "清泉|山溪", "",
     "22.00"},
    {"食品饮料", "饮料", "饮用水", "桶装饮用水", "TZYYS", "桶", "18.9L", "清泉|山溪", "", "15.00"},
    {"食品饮料", "饮料", "茶饮料", "冰红茶", "BHC", "箱", "500ml×15瓶|250ml×24盒", "山溪|金穗", "", "38.00"},
    {"食品饮料", "饮料", "茶饮料", "茉莉花茶饮料", "MLHCYL", "箱", "500ml×15瓶", "山溪", "", "40.00"},
    {"食品饮料", "饮料", "碳酸饮料", "柠檬味汽水", "NMWQS", "箱", "330ml×24罐|2L×6瓶", "清泉", "", "52.00"},
    {"食品饮料", "饮料", "碳酸饮料", "橙味汽水", "CWQS", "箱", "330ml×24罐|2L×6瓶", "清泉", "", "50.00"},
    {"食品饮料", "饮料", "咖啡", "速溶咖啡", "SRKF", "盒", "15g×30条|15g×48条", "山溪", "", "45.00"},
    {"食品饮料", "粮油调味", "食用油", "压榨花生油", "YZHSY", "桶", "5L|1.8L", "金穗|味源", "", "89.90"},
    {"食品饮料", "粮油调味", "食用油", "食用调和油", "SYTHY", "桶", "5L|2.5L", "金穗", "", "59.90"},
    {"食品饮料", "粮油调味", "调味品", "生抽酱油", "SCJY", "瓶", "500ml|1.9L", "味源", "", "8.50"},
    {"食品饮料", "粮油调味", "调味品", "陈醋", "CC", "瓶", "420ml|800ml", "味源", "", "6.80"},
    {"食品饮料", "粮油调味", "调味品", "食用盐", "SYY", "袋", "400g", "味源", "", "2.50"},
    {"食品饮料", "粮油调味", "调味品", "蚝油", "HY", "瓶", "700g|260g", "味源", "", "9.90"},
    {"食品饮料", "粮油调味", "调味品", "鸡精", "JJ", "袋", "200g|454g", "味源", "", "8.80"},
    {"食品饮料", "粮油调味", "米面", "东北大米", "DBDM", "袋", "5kg|10kg|25kg", "金穗", "", "42.00"},
    {"食品饮料", "粮油调味", "米面", "高筋面粉", "GJMF", "千克", "散装", "金穗", "", "5.60"},
    {"食品饮料", "休闲食品", "饼干", "苏打饼干", "SDBG", "箱", "400g×12包", "乐家|金穗", "", "96.00"},
    {"食品饮料", "休闲食品", "饼干", "夹心饼干", "JXBG", "包", "100g|300g", "乐家", "", "3.50"},
    {"食品饮料", "休闲食品", "方便食品", "红烧牛肉面", "HSNRM", "箱", "105g×24袋", "乐家|味源", "", "62.00"},
    {"食品饮料", "休闲食品", "方便食品", "火腿肠", "HTC", "包", "40g×10支|60g×10支", "乐家", "", "12.80"},
    {"食品饮料", "休闲食品", "坚果炒货", "五香瓜子", "WXGZ", "袋", "200g|500g", "乐家", "", "8.80"},
    {"食品饮料", "休闲食品", "坚果炒货", "盐焗花生", "YJHS", "袋", "250g", "乐家", "", "7.50"},
    {"食品饮料", "休闲食品", "糖果", "水果硬糖", "SGYT", "袋", "500g|1kg", "乐家", "", "16.80"},
    {"食品饮料", "休闲食品", "糖果", "巧克力", "QKL", "盒", "150g", "乐家", "", "25.00"},
    {"清洁用品", "家居清洁", "洗洁精", "洗洁精", "XJJ", "瓶", "1.1kg|1.5kg", "洁宝|绿叶", "", "9.90"},
    {"清洁用品", "家居清洁", "洗洁精", "浓缩洗洁精", "NSXJJ", "桶", "5kg|10kg", "洁宝", "", "28.00"},
    {"清洁用品", "家居清洁", "洗衣用品", "洗衣液", "XYY", "瓶", "2kg|3kg", "洁宝|柔丝", "", "26.90"},
    {"清洁用品", "家居清洁", "洗衣用品", "洗衣粉", "XYF", "袋", "1.5kg|3kg", "洁宝", "", "15.50"},
    {"清洁用品", "家居清洁", "消毒用品", "84消毒液", "84XDY", "瓶", "500ml|1.2kg", "净之源", "", "5.60"},
    {"清洁用品", "家居清洁", "消毒用品", "抑菌洗手液", "YJXSY", "瓶", "500ml|300ml", "净之源|柔丝", "",
     "12.80"},
    {"清洁用品", "家居清洁", "消毒用品", "洁厕液", "JCY", "瓶", "500g|900g", "净之源", "", "6.90"},
    {"清洁用品", "纸品", "卫生纸", "卷纸", "JZ", "提", "10卷|12卷", "柔丝|绿叶", "", "19.90"},
    {"清洁用品", "纸品", "卫生纸", "大盘纸", "DPZ", "卷", "700g", "柔丝", "", "8.50"},
    {"清洁用品", "纸品", "抽纸", "抽纸", "CZ", "提", "3层×130抽×6包", "柔丝|绿叶", "", "16.80"},
    {"清洁用品", "纸品", "抽纸", "擦手纸", "CSZ", "包", "200抽", "绿叶", "", "3.20"},
    {"清洁用品", "纸品", "卫生纸", "厨房用纸", "CFYZ", "提", "2卷|4卷", "柔丝", "", "12.50"},
    {"清洁用品", "清洁工具", "垃圾袋", "平口垃圾袋", "PKLJD", "包", "45×50cm|60×80cm|80×100cm", "绿叶|洁宝",
     "黑色|绿色", "4.50"},
    {"清洁用品", "清洁工具", "拖把", "平板拖把", "PBTB", "把", "40cm|60cm", "洁宝", "蓝色|灰色", "35.00"},
    {"清洁用品", "清洁工具", "拖把", "棉线拖把", "MXTB", "把", "标准", "洁宝", "蓝色|红色", "18.00"},
    {"清洁用品", "清洁工具", "扫把", "扫把簸箕套装", "SBBJTZ", "套", "塑料", "洁宝", "蓝色|绿色", "22.00"},
    {"清洁用品", "清洁工具", "扫把", "玻璃刮", "BLG", "把", "35cm|45cm", "洁宝", "", "9.50"},
    {"清洁用品", "清洁工具", "手套", "丁腈手套", "DJST", "盒", "S|M|L", "净之源", "蓝色", "32.00"},
    {"清洁用品", "清洁工具", "手套", "一次性PE手套", "YCXPEST", "包", "100只", "净之源", "", "3.50"},
    {"清洁用品", "清洁工具", "垃圾桶", "脚踏垃圾桶", "JTLJT", "个", "12L|20L|30L", "洁宝", "灰色|蓝色",
     "25.00"},
    {"清洁用品", "清洁工具", "垃圾桶", "分类垃圾桶", "FLLJT", "个", "60L|120L", "洁宝", "绿色|灰色|红色|蓝色",
     "88.00"},
};

// A name fragment and its quick code, so that composed names and their quick codes are built in
// step.
struct NamePart {
    const char *text;
    const char *im;
};

// A city supplies the address, the area code of its landlines and whether customers there count as
// far.
struct City {
    const char *name;
    const char *im;
    const char *areaCode;
    const char *districts;
    bool far; // goods go by carrier more often
};

// The first two entries are the near cities: employees only live there, and 60 % of customers are
// placed there before the rest are spread over all eight.
const City Cities[] = {
    {"佛山", "FS", "0757", "禅城区|南海区|顺德区|三水区", false},
    {"广州", "GZ", "020", "天河区|白云区|番禺区|海珠区", false},
    {"东莞", "DG", "0769", "南城街道|虎门镇|塘厦镇", true},
    {"深圳", "SZ", "0755", "宝安区|龙岗区|南山区", true},
    {"中山", "ZS", "0760", "石岐街道|小榄镇|火炬开发区", true},
    {"江门", "JM", "0750", "蓬江区|新会区|江海区", true},
    {"肇庆", "ZQ", "0758", "端州区|高要区|四会市", true},
    {"清远", "QY", "0763", "清城区|清新区|英德市", true},
};

// Different cores can share a quick code; customer names are checked for uniqueness by name only,
// so equal quick codes may occur.
const NamePart Cores[] = {
    {"鑫达", "XD"}, {"宏发", "HF"}, {"华盛", "HS"}, {"永利", "YL"}, {"金源", "JY"}, {"泰和", "TH"},
    {"恒通", "HT"}, {"联兴", "LX"}, {"嘉业", "JY"}, {"顺昌", "SC"}, {"盛隆", "SL"}, {"万福", "WF"},
    {"兴旺", "XW"}, {"富源", "FY"}, {"德信", "DX"}, {"中天", "ZT"}, {"利民", "LM"}, {"安泰", "AT"},
    {"瑞丰", "RF"}, {"佳美", "JM"}, {"明珠", "MZ"}, {"立信", "LX"}, {"和兴", "HX"}, {"广源", "GY"},
    {"新宇", "XY"}, {"百川", "BC"}, {"信达", "XD"}, {"正浩", "ZH"}, {"通利", "TL"}, {"荣昌", "RC"},
    {"万家", "WJ"}, {"天成", "TC"}, {"汇鑫", "HX"}, {"益民", "YM"}, {"思源", "SY"}, {"启航", "QH"},
    {"锦程", "JC"}, {"宝丰", "BF"}, {"兆丰", "ZF"}, {"东升", "DS"}, {"志诚", "ZC"}, {"美佳", "MJ"},
};

struct Trade {
    const char *name;
    const char *im;
    bool shop; // a small shop: no company suffix, pays at once
};

// A trade marked shop never gets a company suffix; for the others a customer becomes a company 80
// % of the time and otherwise takes one of two firm suffixes.
const Trade Trades[] = {
    {"五金", "WJ", false},       {"建材", "JC", false},       {"五金机电", "WJJD", false},
    {"装饰工程", "ZSGC", false}, {"物业管理", "WYGL", false}, {"餐饮管理", "CYGL", false},
    {"百货", "BH", true},        {"办公设备", "BGSB", false}, {"贸易", "MY", false},
    {"酒店", "JD", false},       {"超市", "CS", true},        {"商贸", "SM", false},
    {"电器", "DQ", true},        {"包装材料", "BZCL", false}, {"便利店", "BLD", true},
};

// Carriers are kept as customers, as the note entry looks them up there.
struct Carrier {
    const char *name;
    const char *im;
    const char *man;
    const char *city; // index into Cities by name
};

// These fill the last customer codes; their city is looked up by name for address and phone.
const Carrier Carriers[] = {
    {"佛山市安达物流有限公司", "FSSADWLYXGS", "梁志强", "佛山"},
    {"广州德通快运有限公司", "GZDTKYYXGS", "何建华", "广州"},
    {"顺捷快递服务部", "SJKDFWB", "苏晓东", "佛山"},
    {"佛山市远航货运代理有限公司", "FSSYHHYDLYXGS", "郑国平", "佛山"},
};

// A person's name is one surname plus one given name drawn independently, so full names can
// repeat.
const NamePart Surnames[] = {
    {"陈", "C"}, {"李", "L"}, {"黄", "H"}, {"张", "Z"}, {"王", "W"}, {"林", "L"}, {"刘", "L"},
    {"梁", "L"}, {"何", "H"}, {"吴", "W"}, {"罗", "L"}, {"郑", "Z"}, {"谢", "X"}, {"周", "Z"},
    {"冯", "F"}, {"邓", "D"}, {"叶", "Y"}, {"苏", "S"}, {"曾", "Z"}, {"彭", "P"}, {"杨", "Y"},
    {"赵", "Z"}, {"徐", "X"}, {"蔡", "C"}, {"潘", "P"}, {"麦", "M"},
};

const NamePart GivenNames[] = {
    {"伟", "W"},    {"敏", "M"},    {"静", "J"},    {"丽", "L"},    {"强", "Q"},    {"磊", "L"},
    {"洋", "Y"},    {"艳", "Y"},    {"勇", "Y"},    {"军", "J"},    {"杰", "J"},    {"娟", "J"},
    {"涛", "T"},    {"明", "M"},    {"超", "C"},    {"秀英", "XY"}, {"志强", "ZQ"}, {"建华", "JH"},
    {"海燕", "HY"}, {"小红", "XH"}, {"国平", "GP"}, {"丽萍", "LP"}, {"永明", "YM"}, {"晓东", "XD"},
    {"嘉欣", "JX"}, {"俊杰", "JJ"}, {"雪梅", "XM"}, {"家豪", "JH"}, {"婉婷", "WT"}, {"文辉", "WH"},
};

// Streets for address(); one is also cut to two characters to name a customer's bank branch.
const char *const Streets[] = {"人民路", "建设大道", "工业大道", "解放路", "朝阳路",   "迎宾路", "新华路",
                               "环城路", "商业街",   "文化路",   "体育路", "南海大道", "中山路", "滨江路"};
// The repeated empty entries make an address without a tail more likely than any single tail.
const char *const AddressTails[] = {"", "", "", "首层", "B栋", "2楼", "商铺", "工业区A座"};
// mobile() follows each prefix with eight random digits, giving eleven digits in all.
const char *const MobilePrefixes[] = {"138", "139", "137", "135", "136", "150", "158",
                                      "159", "186", "188", "189", "133", "180", "177"};
// About 3 % of note lines take one of these remarks.
const char *const LineRemarks[] = {"补发", "换货", "加急", "客户指定品牌"};
// About 8 % of notes take one of these remarks.
const char *const NoteRemarks[] = {"月底统一结算",   "请上午送达",         "货到付款", "补发上次欠货",
                                   "样品，不计提成", "送仓库，找仓管签收", "节前备货", "急件"};

// The handler and quick code of an employee of the sample.
struct EmployeeRow {
    const char *name;
    const char *im;
    const char *sex;
};

// makeEmployees singles out positions 0, 6, 8 and 9 by index, so reordering this table changes who
// is default, who left and who joined late.
const EmployeeRow Employees[] = {
    {"陈嘉欣", "CJX", "女性"}, {"李志强", "LZQ", "男性"}, {"黄俊杰", "HJJ", "男性"},
    {"王丽萍", "WLP", "女性"}, {"林文辉", "LWH", "男性"}, {"刘海燕", "LHY", "女性"},
    {"梁家豪", "LJH", "男性"}, {"周婉婷", "ZWT", "女性"}, {"吴永明", "WYM", "男性"},
    {"郑雪梅", "ZXM", "女性"},
};

// Notes are entered from 08:00 to 18:00.
constexpr int OpeningHour = 8;
// Together with OpeningHour this bounds each day's note times and the share of today's notes:
// entry runs up to hour 18.
constexpr int WorkingHours = 10;

// ---------------------------------------------------------------------------

struct Goods {
    // One goods item per size of a product row, with the values written to ZlSpInfo and reused
    // when lines are drawn.
    QString code, name, kg, dw, brand, colour, sn, im;
    // The delivery price after the size step, already rounded to priceDecimals.
    Money outPrice;
    // The decimals of the row's price text, at least two; every later price of this item is
    // rounded to it.
    int priceDecimals = 2;
    // MainID of the leaf category.
    int classId = 0;
    bool stopped = false;
    QDate stopDay;           // stopped goods are not sold from this day on
    bool fractional = false; // sold by the metre or kilogram
};

struct Customer {
    QString code, name, man, addr, phone, im;
    QString moneyType, shType;
    QDate since;
    // Relative share of notes, set to 1 / k^0.9 for k from 1 to 80: k = 1 gives 1, k = 10 about
    // 0.13.
    double weight = 1;
    // An index into m_employees, not an employee code.
    int handler = 0;
    bool company = false;
    // Carriers never receive notes; they only appear as a note's logistics unit.
    bool carrier = false;
    bool far = false;
    int priceCut = 0; // per cent off the list price
};

struct Employee {
    QString code, name, sex, phone, addr, im;
    QDate inDay;
    QDate leftDay; // invalid while employed
    bool isDefault = false;
    // The leaving day itself is not active: an employee who leaves on a day handles no note of
    // that day.
    bool activeOn(const QDate &d) const { return d >= inDay && (!leftDay.isValid() || d < leftDay); }
};

// Every money parameter of the sample's inserts passes through here, so all are bound in one text
// form.
QVariant moneyParam(const Money &m)
{
    return m.toSqlText();
}

// Date-times are bound in the form the active SQL dialect provides.
QVariant timeParam(const QDateTime &t)
{
    return SqlDialect::dateTimeParam(t);
}

// Sets SQLite's page cache (in KiB) for its lifetime.
class CacheSize {
public:
    // Reads the current size first so the destructor can restore it; a negative value asks SQLite
    // for a size in KiB, so 256 * 1024 means 256 MiB.
    CacheSize(const QSqlDatabase &db, int kib) : m_db(db)
    {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("PRAGMA cache_size")) && q.next())
            m_previous = q.value(0).toInt();
        q.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kib));
    }
    // In run this is destroyed after the transaction and the note batch declared later, so the
    // cache shrinks only once the load has ended.
    ~CacheSize()
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_previous));
    }
    CacheSize(const CacheSize &) = delete;
    CacheSize &operator=(const CacheSize &) = delete;

private:
    QSqlDatabase m_db;
    // Kept when reading the setting fails, so the destructor then writes -2000.
    int m_previous = -2000;
};

// The plain (not unique) indexes of the note tables. A bulk load is quicker
// without them; they are built again, in one sort each, before the commit.
class NoteIndexes {
public:
    // Collects the CREATE INDEX statements of the non-unique indexes of both note tables; unique
    // indexes stay in place, so duplicate keys are still refused during the load.
    NoteIndexes(const QSqlDatabase &db, const SqlDialect &dialect) : m_db(db)
    {
        for (const char *name : {"SXCH", "SXCH_2"}) {
            const TableDef *table = Schema::findTable(QLatin1String(name));
            for (const IndexDef &index : table->indexes)
                if (!index.unique)
                    m_create << dialect.createIndexSql(*table, index);
        }
    }

    // Stops at the first failing DROP and reports it; indexes dropped before it stay dropped.
    bool drop(QString *error)
    {
        for (const QString &sql : std::as_const(m_create)) {
            // "CREATE INDEX <name> ON ..."
            const QString name = sql.section(QLatin1Char(' '), 2, 2);
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("DROP INDEX ") + name)) {
                if (error)
                    *error = DbError::text(q);
                return false;
            }
        }
        return true;
    }

    // Runs in the order collected, after all notes are written, so each index is built over the
    // full tables in one pass.
    bool create(QString *error)
    {
        for (const QString &sql : std::as_const(m_create)) {
            QSqlQuery q(m_db);
            if (!q.exec(sql)) {
                if (error)
                    *error = DbError::text(q);
                return false;
            }
        }
        return true;
    }

private:
    QSqlDatabase m_db;
    QStringList m_create;
};

// ---------------------------------------------------------------------------

class Generator {
public:
    // The master generator has a fixed seed, so goods, employees and customers come out the same
    // for any note count; the note generator's seed includes the count, so different counts give
    // different note streams.
    Generator(Tdm &data, int notes, const DemoData::Progress &progress)
        : m_data(data), m_db(data.ADOCon()), m_noteCount(notes), m_progress(progress), m_masterRng(20240601),
          m_noteRng(0x5EED0000ULL + quint64(notes))
    {
    }

    // Stops at the first failing step with *error set when error is given; *summary is written
    // only on success.
    bool run(QString *error, DemoData::Summary *summary);

private:
    bool refuseWhenNotesExist(QString *error);
    bool readOperator(QString *error);
    bool ensureNames(const QString &table, const QString &column, const QStringList &values, QString *error);
    bool readList(const QString &table, const QString &column, QStringList *values, QString *error);
    bool nextCode(const QString &table, const QString &column, const QString &prefix, int *first,
                  QString *error);
    bool existingBarCodes(QSet<QString> *codes, QString *error);
    bool makeCategoriesAndGoods(QString *error);
    bool makeCustomers(QString *error);
    bool makeEmployees(QString *error);
    bool fillCompany(QString *error);
    bool makeNotes(NoteStore::Batch &notes, QString *error);

    QString personName(Random &rng, QString *im);
    QString mobile(Random &rng);
    QString address(Random &rng, const City &city);
    QString barCode(Random &rng, int brand, QSet<QString> &used);
    Money quantityFor(Random &rng, const Goods &g);
    // Dates built from random offsets can lie after the current moment; stored input and change
    // times are cut back to now.
    QDateTime clampToNow(const QDateTime &t) const { return qMin(t, m_now); }

    // The shared failure path: the driver's text goes to *error and the caller returns false at
    // once.
    bool exec(QSqlQuery &q, QString *error)
    {
        if (q.exec())
            return true;
        if (error)
            *error = DbError::text(q);
        return false;
    }

    Tdm &m_data;
    QSqlDatabase m_db;
    int m_noteCount;
    DemoData::Progress m_progress;
    Random m_masterRng;
    Random m_noteRng;

    // Read once in run; every date of the sample is derived from it.
    QDateTime m_now;
    QDate m_today;
    // The day after today's date 24 months back, so the period, today included, spans two years.
    QDate m_firstDay;
    QString m_operator;
    // Decimals of line amounts, taken from the system's price pattern.
    int m_amountDecimals = 2;

    QList<Goods> m_goods;
    QList<Customer> m_customers;
    QList<Employee> m_employees;
    // Read back after ensureNames, so they hold every stored entry, not only those the sample
    // added.
    QStringList m_moneyTypes;
    QStringList m_shTypes;
    DemoData::Summary m_summary;
};

// Reads at most one row of each note table through the dialect's row limit; a failing query and an
// existing note both stop the run, with different messages.
bool Generator::refuseWhenNotesExist(QString *error)
{
    for (const char *table : {"SXCH", "SXCH_2"}) {
        QSqlQuery q(m_db);
        if (!q.exec(m_data.dialect().limit(
                QStringLiteral("SELECT BillCode FROM %1").arg(QLatin1String(table)), 1))) {
            if (error)
                *error = DbError::text(q);
            return false;
        }
        if (q.next()) {
            if (error)
                *error = QStringLiteral("当前账套中已有送货单，演示数据只能填入没有送货单的账套。");
            return false;
        }
    }
    return true;
}

// The name written as OperMan and as confirmer: the logged-in user, else the stored name of the
// user coded admin, else a fixed administrator label.
bool Generator::readOperator(QString *error)
{
    m_operator = SysVar.UserName.trimmed();
    if (!m_operator.isEmpty())
        return true;
    // Without a login the built-in administrator is the operator.
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT UserName FROM ZlUserInfo WHERE UserCode=?"));
    q.bindValue(0, QStringLiteral("admin"));
    if (!exec(q, error))
        return false;
    m_operator = q.next() ? q.value(0).toString().trimmed() : QString();
    if (m_operator.isEmpty())
        m_operator = QStringLiteral("系统管理员");
    return true;
}

bool Generator::readList(const QString &table, const QString &column, QStringList *values, QString *error)
{
    QSqlQuery q(m_db);
    // Sorted by the column itself; values are trimmed and blank ones dropped, so the list can be
    // shorter than the table.
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(column, table))) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    // Cleared only after the query succeeds, so a failure leaves the caller's list as it was.
    values->clear();
    while (q.next()) {
        const QString v = q.value(0).toString().trimmed();
        if (!v.isEmpty())
            values->append(v);
    }
    return true;
}

// Adds the values a named list does not hold yet, in the order given.
bool Generator::ensureNames(const QString &table, const QString &column, const QStringList &values,
                            QString *error)
{
    QStringList present;
    if (!readList(table, column, &present, error))
        return false;
    // Compared after trimming, as readList trims: a value that differs from a stored one only by
    // surrounding spaces counts as present.
    QSet<QString> have(present.cbegin(), present.cend());
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, column));
    for (const QString &v : values) {
        if (v.isEmpty() || have.contains(v))
            continue;
        // Recording the value before inserting also skips repeats within values, such as the many
        // repeated units of the product table.
        have.insert(v);
        q.bindValue(0, v);
        if (!exec(q, error))
            return false;
    }
    return true;
}

// The running number of the first new code: after the highest one stored.
bool Generator::nextCode(const QString &table, const QString &column, const QString &prefix, int *first,
                         QString *error)
{
    QString why;
    // GetAutoCode gives the next code text, e.g. "S00042" for prefix "S", from which the number 42
    // is taken; the caller then counts up from it in memory.
    const QString code = m_data.GetAutoCode(table, column, prefix, &why);
    if (code.isEmpty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("不能生成%1的新编号。").arg(table) : why;
        return false;
    }
    *first = code.mid(prefix.size()).toInt();
    return true;
}

bool Generator::existingBarCodes(QSet<QString> *codes, QString *error)
{
    QSqlQuery q(m_db);
    // Bar codes already stored, trimmed, so new ones never repeat them.
    if (!q.exec(QStringLiteral("SELECT SpSn FROM ZlSpInfo"))) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    while (q.next())
        codes->insert(q.value(0).toString().trimmed());
    return true;
}

QString Generator::personName(Random &rng, QString *im)
{
    // Both parts are drawn independently; the quick code is the surname's initial followed by the
    // given name's, two letters for a one-character given name and three for two.
    const NamePart &s = Surnames[rng.below(int(std::size(Surnames)))];
    const NamePart &g = GivenNames[rng.below(int(std::size(GivenNames)))];
    if (im)
        *im = QLatin1String(s.im) + QLatin1String(g.im);
    return u8(s.text) + u8(g.text);
}

QString Generator::mobile(Random &rng)
{
    return QLatin1String(MobilePrefixes[rng.below(int(std::size(MobilePrefixes)))]) + rng.digits(8);
}

QString Generator::address(Random &rng, const City &city)
{
    // Joins city, city suffix, a district of that city, a street, a house number from 1 to 388 and
    // an optional tail.
    const QStringList districts = split(city.districts);
    return u8(city.name) + QStringLiteral("市") + rng.pick(districts) +
           u8(Streets[rng.below(int(std::size(Streets)))]) + QString::number(rng.between(1, 388)) +
           QStringLiteral("号") + u8(AddressTails[rng.below(int(std::size(AddressTails)))]);
}

// 13-digit EAN with a Chinese prefix (690–695), one maker number per brand.
QString Generator::barCode(Random &rng, int brand, QSet<QString> &used)
{
    // Retries with new random digits until the code is unused; five random digits leave room for
    // 100000 codes per brand.
    for (;;) {
        // Brand index b gives "69", b mod 6 and the four-digit maker number 1000 + (b × 37 mod
        // 9000): for b = 2 that is 692 and 1074, seven digits that five random ones bring to the
        // twelve the check digit is computed over.
        const QString maker =
            QStringLiteral("69%1%2").arg(brand % 6).arg(1000 + brand * 37 % 9000, 4, 10, QLatin1Char('0'));
        const QString twelve = maker + rng.digits(5);
        const QString code = twelve + QString::number(DemoData::ean13CheckDigit(twelve));
        if (!used.contains(code)) {
            used.insert(code);
            return code;
        }
    }
}

// Writes the lookup lists first, then the category tree as products need it, then one goods item
// per size, all drawn from the master generator in a fixed order.
bool Generator::makeCategoriesAndGoods(QString *error)
{
    Random &rng = m_masterRng;
    QStringList units, models, brands, colours;
    for (const ProductRow &p : Products) {
        units << u8(p.unit);
        models << split(p.models);
        brands << split(p.brands);
        colours << split(p.colours);
    }
    // Without duplicates each brand has one position, which barCode turns into one maker number
    // per brand.
    brands.removeDuplicates();
    if (!ensureNames(QStringLiteral("ZlDW"), QStringLiteral("DWName"), units, error) ||
        !ensureNames(QStringLiteral("ZlKg"), QStringLiteral("SpKg"), models, error) ||
        !ensureNames(QStringLiteral("ZlSpPinPai"), QStringLiteral("SpPinPai"), brands, error) ||
        !ensureNames(QStringLiteral("ZlSpColor"), QStringLiteral("SpColor"), colours, error))
        return false;

    // Parents are inserted before their children, so a parent always has the
    // smaller MainID, which the tree loading relies on.
    QSqlQuery cls(m_db);
    cls.prepare(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName, OperMan, InputDate, LastModDate) "
                               "VALUES (?, ?, ?, ?, ?) RETURNING MainID"));
    // Categories are dated 90 days before the period, ahead of any goods input date.
    const QDateTime created = QDateTime(m_firstDay.addDays(-90), QTime(9, 30));
    // Keyed by the full path, so a leaf name under two different parents still gets two
    // categories.
    QHash<QString, int> classIds; // "top|middle|leaf" paths
    // Returns the cached id for a known path; otherwise inserts the category and reads MainID from
    // the row RETURNING gives back.
    auto classId = [&](const QString &path, int parent, const QString &name, int *id) {
        if (classIds.contains(path)) {
            *id = classIds.value(path);
            return true;
        }
        cls.bindValue(0, parent);
        cls.bindValue(1, name);
        cls.bindValue(2, m_operator);
        cls.bindValue(3, timeParam(created));
        cls.bindValue(4, timeParam(created));
        if (!exec(cls, error))
            return false;
        if (!cls.next()) {
            if (error)
                *error = QStringLiteral("新增商品类别后读不到其编号。");
            return false;
        }
        *id = cls.value(0).toInt();
        // Releases the returned row so the same prepared query can run again for the next
        // category.
        cls.finish();
        classIds.insert(path, *id);
        ++m_summary.categories;
        return true;
    };

    int code = 0;
    // code is the first free running number; goods codes count up from it with five digits, e.g.
    // S00042, S00043.
    if (!nextCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S"), &code, error))
        return false;
    QSet<QString> usedCodes;
    if (!existingBarCodes(&usedCodes, error))
        return false;

    for (const ProductRow &p : Products) {
        const QString top = u8(p.top), middle = u8(p.middle), leaf = u8(p.leaf);
        int topId = 0, middleId = 0, leafId = 0;
        if (!classId(top, 0, top, &topId) ||
            !classId(top + QLatin1Char('|') + middle, topId, middle, &middleId) ||
            !classId(top + QLatin1Char('|') + middle + QLatin1Char('|') + leaf, middleId, leaf, &leafId))
            return false;
        const QStringList productBrands = split(p.brands);
        const QStringList productColours = split(p.colours);
        const Money basePrice = Money::parse(u8(p.price));
        // Decimals of the price text: the characters after the point, at least two. "0.0685"
        // (length 6, point at 1) gives 4, "0.285" gives 3 and "18.50" gives 2.
        const int decimals = qMax(2, int(qstrlen(p.price)) - int(QByteArray(p.price).indexOf('.')) - 1);
        const QStringList kinds = split(p.models);
        for (int i = 0; i < kinds.size(); ++i) {
            Goods g;
            g.code = QStringLiteral("S%1").arg(code++, 5, 10, QLatin1Char('0'));
            g.name = u8(p.name);
            g.im = QLatin1String(p.im);
            g.kg = kinds.at(i);
            g.dw = u8(p.unit);
            // Brand and colour are drawn per goods item, so sizes of one product can carry
            // different brands.
            g.brand = rng.pick(productBrands);
            g.colour = productColours.isEmpty() ? QString() : rng.pick(productColours);
            g.classId = leafId;
            // Larger sizes cost more: +30 % per step, kept to the decimals of
            // the list price.
            g.outPrice = (basePrice * Money::fromUnits(Money::Scale + 3000 * i)).rounded(decimals);
            // With the +30 % step a 6.50 list price becomes 6.50, 8.45 and 10.40 for the first
            // three sizes.
            g.priceDecimals = decimals;
            // Only these two units allow half quantities in quantityFor.
            g.fractional = g.dw == QStringLiteral("米") || g.dw == QStringLiteral("千克");
            g.sn = barCode(rng, int(brands.indexOf(g.brand)), usedCodes);
            // A few goods were taken off the list some time ago.
            g.stopped = rng.chance(0.04);
            // The stop day falls 120 to 600 days into the period; one after today undoes the stop,
            // so every stopped item has a stop day no later than today.
            if (g.stopped)
                g.stopDay = m_firstDay.addDays(rng.between(120, 600));
            if (g.stopDay.isValid() && g.stopDay > m_today) {
                g.stopped = false;
                g.stopDay = QDate();
            }
            m_goods << g;
        }
    }

    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "INSERT INTO ZlSpInfo (SpCode, SpName, SpPinPai, SpColor, SpKg, SpSn, SpClass, SpDw, "
        "SpPrice, SpOutPrice, SpNote, SpCount, SpState, InputDate, LastModDate, OperMan, IMCode, IMCodeAll) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const Goods &g : std::as_const(m_goods)) {
        // Goods are entered 30 to 80 days before the period during office hours; a stopped item's
        // change time falls on its stop day.
        const QDateTime input(m_firstDay.addDays(-rng.between(30, 80)),
                              QTime(rng.between(8, 17), rng.below(60)));
        const QDateTime changed =
            g.stopped ? QDateTime(g.stopDay, QTime(rng.between(8, 17), rng.below(60))) : input;
        // The purchase price is about three quarters of the delivery price.
        const Money purchase = (g.outPrice * Money::fromUnits(7500)).rounded(g.priceDecimals);
        // Bound in the column order of the INSERT: stock starts at zero and the purchase price
        // keeps the item's decimals, e.g. 18.50 × 0.75 = 13.875, rounded to 13.88.
        const QVariantList values{g.code,
                                  g.name,
                                  g.brand,
                                  g.colour,
                                  g.kg,
                                  g.sn,
                                  g.classId,
                                  g.dw,
                                  moneyParam(purchase),
                                  moneyParam(g.outPrice),
                                  QString(),
                                  moneyParam(Money()),
                                  g.stopped ? QStringLiteral("停用") : QStringLiteral("启用"),
                                  timeParam(input),
                                  timeParam(changed),
                                  m_operator,
                                  g.im,
                                  QuickCodes::columnText(g.name, g.im)};
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!exec(q, error))
            return false;
    }
    m_summary.goods = int(m_goods.size());
    return true;
}

bool Generator::makeEmployees(QString *error)
{
    Random &rng = m_masterRng;
    int code = 0;
    if (!nextCode(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), QStringLiteral("E"), &code, error))
        return false;
    // The first employee becomes default only when no stored employee is default yet, so an
    // existing default is left alone.
    QSqlQuery has(m_db);
    if (!has.exec(m_data.dialect().limit(QStringLiteral("SELECT EmpCode FROM ZlEmployee WHERE IfDefault=%1")
                                             .arg(m_data.dialect().boolLiteral(true)),
                                         1))) {
        if (error)
            *error = DbError::text(has);
        return false;
    }
    const bool defaultPresent = has.next();

    // Days from the first day of the period to today, used to place leaving and joining days.
    const int span = int(m_firstDay.daysTo(m_today));
    for (int i = 0; i < int(std::size(Employees)); ++i) {
        const EmployeeRow &r = Employees[i];
        Employee e;
        e.code = QStringLiteral("E%1").arg(code++, 5, 10, QLatin1Char('0'));
        e.name = u8(r.name);
        e.im = QLatin1String(r.im);
        e.sex = u8(r.sex);
        e.phone = mobile(rng);
        // Employees live in one of the two near cities.
        e.addr = address(rng, Cities[rng.below(2)]);
        // Hired 60 to 2000 days before the period, so each is active from its first day unless
        // changed below.
        e.inDay = m_firstDay.addDays(-rng.between(60, 2000));
        // Two have left during the period; one joined in its second year.
        if (i == 6 || i == 8)
            e.leftDay = m_firstDay.addDays(span * (i == 6 ? 1 : 3) / 5);
        // With a span of 730 days, employee 6 leaves 146 days in, employee 8 on day 438 and
        // employee 9 joins on day 365; notes of customers whose handler is inactive on the day go
        // to another, active employee.
        if (i == 9)
            e.inDay = m_firstDay.addDays(span / 2);
        e.isDefault = i == 0 && !defaultPresent;
        m_employees << e;
    }

    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("INSERT INTO ZlEmployee (EmpCode, EmpName, EmpSex, EmpPhone, EmpAddr, EmpInDate, "
                       "EmpNote, EmpState, OperMan, InputDate, LastModDate, IfDefault, IMCode, IMCodeAll) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const Employee &e : std::as_const(m_employees)) {
        // The record is dated at the hire day or 30 days before the period, whichever is earlier,
        // cut to now.
        const QDateTime input(qMin(e.inDay, m_firstDay.addDays(-30)), QTime(10, 0));
        const QDateTime changed = e.leftDay.isValid() ? QDateTime(e.leftDay, QTime(17, 30)) : input;
        // The note and state columns follow leftDay: a leaving month and the left state, or the
        // employed state.
        const QVariantList values{e.code,
                                  e.name,
                                  e.sex,
                                  e.phone,
                                  e.addr,
                                  timeParam(e.inDay.startOfDay()),
                                  e.leftDay.isValid() ? QStringLiteral("%1离职").arg(
                                                            e.leftDay.toString(QStringLiteral("yyyy年M月")))
                                                      : QString(),
                                  e.leftDay.isValid() ? QStringLiteral("离职") : QStringLiteral("在职"),
                                  m_operator,
                                  timeParam(clampToNow(input)),
                                  timeParam(clampToNow(changed)),
                                  e.isDefault,
                                  e.im,
                                  QuickCodes::columnText(e.name, e.im)};
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!exec(q, error))
            return false;
    }
    m_summary.employees = int(m_employees.size());
    return true;
}

bool Generator::makeCustomers(QString *error)
{
    Random &rng = m_masterRng;
    int code = 0;
    if (!nextCode(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), QStringLiteral("K"), &code, error))
        return false;
    // Falls back to the first city when a carrier names a city the table lacks.
    auto cityByName = [](const char *name) -> const City & {
        for (const City &c : Cities)
            if (qstrcmp(c.name, name) == 0)
                return c;
        return Cities[0];
    };
    // A landline is the area code, a dash, a first digit from 2 to 8 and seven more digits.
    auto landline = [&](const City &c) {
        return QLatin1String(c.areaCode) + QLatin1Char('-') + QString::number(rng.between(2, 8)) +
               rng.digits(7);
    };

    // The last entries, one per carrier, are the carriers: with 80 customers and four carriers,
    // indexes 76 to 79.
    constexpr int Total = 80;
    const int span = int(m_firstDay.daysTo(m_today));
    QSet<QString> names;
    QList<int> cores;
    for (int i = 0; i < int(std::size(Cores)); ++i)
        cores << i;
    // Shuffles the core order with the master generator so customers start from varied cores.
    for (int i = int(cores.size()) - 1; i > 0; --i)
        std::swap(cores[i], cores[rng.below(i + 1)]);

    for (int i = 0; i < Total; ++i) {
        Customer c;
        c.code = QStringLiteral("K%1").arg(code++, 5, 10, QLatin1Char('0'));
        // Negative for ordinary customers, 0 to 3 for the carriers.
        const int carrierIndex = i - (Total - int(std::size(Carriers)));
        // Near cities get most customers.
        const City &city = carrierIndex >= 0
                               ? cityByName(Carriers[carrierIndex].city)
                               : Cities[rng.chance(0.6) ? rng.below(2) : rng.below(int(std::size(Cities)))];
        if (carrierIndex >= 0) {
            const Carrier &k = Carriers[carrierIndex];
            c.name = u8(k.name);
            c.im = QLatin1String(k.im);
            c.man = u8(k.man);
            c.carrier = true;
            c.company = true;
        } else {
            // Retries until the name is new. With 42 cores they repeat from the 43rd customer on;
            // on a clash the current core moves to the end of the list, so the next try starts
            // from another core.
            for (;;) {
                const NamePart &core = Cores[cores.at(i % cores.size())];
                const Trade &trade = Trades[rng.below(int(std::size(Trades)))];
                c.company = !trade.shop && rng.chance(0.8);
                QString name = u8(core.text) + u8(trade.name);
                QString im = QLatin1String(core.im) + QLatin1String(trade.im);
                // Companies carry the city prefix and the limited-company suffix in both name and
                // quick code.
                if (c.company) {
                    name = u8(city.name) + QStringLiteral("市") + name + QStringLiteral("有限公司");
                    im = QLatin1String(city.im) + QLatin1Char('S') + im + QStringLiteral("YXGS");
                } else if (!trade.shop) {
                    const bool shop = rng.chance(0.5);
                    name += shop ? QStringLiteral("商行") : QStringLiteral("经营部");
                    im += shop ? QStringLiteral("SH") : QStringLiteral("JYB");
                }
                if (!names.contains(name)) {
                    names.insert(name);
                    c.name = name;
                    // The quick code is cut to its first 20 characters.
                    c.im = im.left(20);
                    break;
                }
                cores.append(cores.takeAt(i % cores.size()));
            }
            QString given;
            const QString full = personName(rng, &given);
            // The contact person: in three of four cases a surname with one of three titles,
            // otherwise the full name.
            const int style = rng.below(4);
            c.man = style == 0   ? full.left(1) + QStringLiteral("先生")
                    : style == 1 ? full.left(1) + QStringLiteral("小姐")
                    : style == 2 ? full.left(1) + QStringLiteral("经理")
                                 : full;
        }
        c.addr = address(rng, city);
        // Half get a mobile number, half a landline of their city; only a landline can lead to a
        // fax number below.
        c.phone = rng.chance(0.5) ? mobile(rng) : landline(city);
        c.far = city.far;
        // Some customers came during the period; most were there before it.
        c.since = rng.chance(0.2) ? m_firstDay.addDays(rng.between(30, qMax(31, span - 60)))
                                  : m_firstDay.addDays(-rng.between(20, 700));
        // A few large customers make most of the business.
        c.weight = 1.0 / std::pow(double(rng.between(1, Total)), 0.9);
        // A quarter of companies get an agreement of 3, 5 or 8 per cent off; other customers never
        // do.
        c.priceCut = c.company && rng.chance(0.25) ? rng.pick(QList<int>{3, 5, 8}) : 0;
        // The handler is an index into m_employees, so makeEmployees has to run before this; with
        // 10 employees it is 0 to 9.
        c.handler = rng.below(int(m_employees.size()));
        // Companies mostly settle monthly or by transfer or cheque; others pay by cash or mobile
        // payment, cash listed twice so it comes up half the time.
        if (c.company)
            c.moneyType = rng.chance(0.7)
                              ? QStringLiteral("月结")
                              : rng.pick(QList<QString>{QStringLiteral("银行转账"), QStringLiteral("支票")});
        else
            c.moneyType = rng.pick(QList<QString>{QStringLiteral("现金"), QStringLiteral("微信"),
                                                  QStringLiteral("支付宝"), QStringLiteral("现金")});
        // Far customers split 45/20/35 between carrier freight, express and delivery, near ones
        // 80/20 between delivery and pickup; only the first two send a note through a carrier.
        const double how = rng.unit();
        if (c.far)
            c.shType = how < 0.45   ? QStringLiteral("物流托运")
                       : how < 0.65 ? QStringLiteral("快递")
                                    : QStringLiteral("送货上门");
        else
            c.shType = how < 0.8 ? QStringLiteral("送货上门") : QStringLiteral("客户自提");
        m_customers << c;
    }

    // The settlement and pickup methods come from their lists; the ones the
    // sample uses are added when missing.
    QStringList moneyTypes, shTypes;
    for (const Customer &c : std::as_const(m_customers)) {
        moneyTypes << c.moneyType;
        shTypes << c.shType;
    }
    // After the missing entries are added, the complete lists are read back into the members.
    if (!ensureNames(QStringLiteral("ZlMoneyType"), QStringLiteral("MoneyType"), moneyTypes, error) ||
        !ensureNames(QStringLiteral("ZlShType"), QStringLiteral("ShType"), shTypes, error) ||
        !readList(QStringLiteral("ZlMoneyType"), QStringLiteral("MoneyType"), &m_moneyTypes, error) ||
        !readList(QStringLiteral("ZlShType"), QStringLiteral("ShType"), &m_shTypes, error))
        return false;

    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName, CusMan, CusAddr, CusPhone, CusEmail, CusUrl, "
                       "CusFax, CusNote, CusBank, CusAccNo, CusTaxNo, CusType, CusState, InputDate, "
                       "LastModDate, OperMan, YsMoney, YfMoney, CusPrice, IMCode, IMCodeAll) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // Each customer is dated by since, so those who came during the period appear from that day;
    // receivable, payable and customer price start at zero.
    for (const Customer &c : std::as_const(m_customers)) {
        const QDateTime input(c.since, QTime(rng.between(8, 17), rng.below(60)));
        const bool withBank = c.company && rng.chance(0.6);
        // Email, bank, account and tax number go to companies only, each by chance; the fax needs
        // a landline and reuses its area code; the note column marks carriers or shows 100 minus
        // the agreed cut, e.g. 95 for 5 %.
        const QVariantList values{
            c.code,
            c.name,
            c.man,
            c.addr,
            c.phone,
            c.company && rng.chance(0.4) ? QStringLiteral("sales%1@example.cn").arg(rng.digits(4))
                                         : QString(),
            QString(),
            c.phone.contains(QLatin1Char('-')) && rng.chance(0.4)
                ? c.phone.left(c.phone.indexOf(QLatin1Char('-')) + 1) + rng.digits(8)
                : QString(),
            c.carrier ? QStringLiteral("承运商")
                      : (c.priceCut ? QStringLiteral("协议价%1折").arg(100 - c.priceCut) : QString()),
            withBank ? QStringLiteral("中国工商银行%1支行")
                           .arg(u8(Streets[rng.below(int(std::size(Streets)))]).left(2))
                     : QString(),
            withBank ? QStringLiteral("6222") + rng.digits(15) : QString(),
            c.company ? QStringLiteral("91440") + rng.digits(13) : QString(),
            QStringLiteral("我的客户"),
            QStringLiteral("启用"),
            timeParam(clampToNow(input)),
            timeParam(clampToNow(input)),
            m_operator,
            moneyParam(Money()),
            moneyParam(Money()),
            moneyParam(Money()),
            c.im,
            QuickCodes::columnText(c.name, c.im)};
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!exec(q, error))
            return false;
    }
    m_summary.customers = int(m_customers.size());
    return true;
}

// The company profile, only when none has been entered.
bool Generator::fillCompany(QString *error)
{
    // Updates only a profile without a company name, so a name entered by the user keeps the whole
    // profile as it is.
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("UPDATE ZlCompany SET CompanyName=?, CompanyAddr=?, CompanyMan=?, CompanyPhone=?, "
                       "CompanyFax=? WHERE CompanyName IS NULL OR CompanyName=?"));
    q.bindValue(0, QStringLiteral("佛山市禾丰商贸有限公司"));
    q.bindValue(1, QStringLiteral("佛山市南海区桂城街道南海大道北68号"));
    q.bindValue(2, QStringLiteral("陈嘉欣"));
    q.bindValue(3, QStringLiteral("0757-86231234"));
    q.bindValue(4, QStringLiteral("0757-86231235"));
    // Paired with the IS NULL test so that both a null and a blank name count as missing.
    q.bindValue(5, QString(QLatin1String("")));
    return exec(q, error);
}

// The list is chosen by list price below 1, below 20, or higher: a 0.035 screw takes 50 to 2000
// pieces, a 6.50 screwdriver 2 to 50, an 85.00 lock 1 to 10. Repeated entries make those counts
// likelier.
Money Generator::quantityFor(Random &rng, const Goods &g)
{
    // Cheap goods go by the hundred, dear ones by the piece.
    static const QList<int> many{50, 100, 100, 200, 200, 300, 500, 500, 1000, 2000};
    static const QList<int> some{2, 3, 5, 5, 6, 10, 10, 12, 20, 24, 30, 50};
    static const QList<int> few{1, 1, 1, 2, 2, 3, 4, 5, 6, 8, 10};
    const Money price = g.outPrice;
    int n = 0;
    if (price < Money::fromInt(1))
        n = rng.pick(many);
    else if (price < Money::fromInt(20))
        n = rng.pick(some);
    else
        n = rng.pick(few);
    Money qty = Money::fromInt(n);
    // Metres and kilograms are sometimes cut at the half.
    if (g.fractional && rng.chance(0.3))
        qty += Money::fromUnits(Money::Scale / 2);
    // For goods sold by the metre or kilogram, 30 % of lines add half a unit, e.g. 3 becomes 3.5.
    return qty;
}

bool Generator::makeNotes(NoteStore::Batch &notes, QString *error)
{
    Random &rng = m_noteRng;
    // With zero notes no note is drawn and finish is not called; run still commits the master
    // data.
    if (m_noteCount == 0)
        return true;

    // Notes per day: fewer at weekends and around the Spring Festival, and a
    // business that grows over the two years. Rounding the running total
    // makes the days add up to exactly the number asked for.
    const int days = int(m_firstDay.daysTo(m_today)) + 1;
    // Weights per day: Sunday 0.25, Saturday 0.6, other days 1; then growth from 0.75 on the first
    // day toward 1.25 on the last; February × 0.55, December and January × 1.15.
    QList<double> weights;
    double totalWeight = 0;
    for (int i = 0; i < days; ++i) {
        const QDate d = m_firstDay.addDays(i);
        double w = d.dayOfWeek() == 7 ? 0.25 : d.dayOfWeek() == 6 ? 0.6 : 1.0;
        w *= 0.75 + 0.5 * double(i) / double(days);
        if (d.month() == 2)
            w *= 0.55;
        else if (d.month() == 1 || d.month() == 12)
            w *= 1.15;
        // Today only has the notes of the working hours gone by, counted in
        // whole hours so that runs within the same hour give the same data.
        if (d == m_today)
            w *= double(qBound(0, m_now.time().hour() - OpeningHour, WorkingHours)) / WorkingHours;
        // At 13:00 to 13:59 today's weight is scaled by (13 − 8) / 10 = 0.5; before 08:00 it is 0
        // and from 18:00 on the full weight.
        weights << w;
        totalWeight += w;
    }
    // Each day gets the difference between successive rounded running targets: weights 1, 1, 2
    // with 10 notes give targets 2.5 → 3 and 5, then 10 on the last day, so 3, 2 and 5 notes.
    QList<int> perDay;
    double running = 0;
    qint64 assigned = 0;
    for (int i = 0; i < days; ++i) {
        running += weights.at(i);
        // The last day takes the exact total, so rounding never loses or adds a note.
        const qint64 upTo =
            i == days - 1 ? m_noteCount : qint64(std::llround(running / totalWeight * m_noteCount));
        perDay << int(upTo - assigned);
        assigned = upTo;
        // Bill codes number a day's notes with five digits, which limits a day to 99999; the check
        // fails the run before any note is drawn.
        if (perDay.last() > 99999) {
            if (error)
                *error = QStringLiteral("演示送货单太多：每天最多99999张。");
            return false;
        }
    }

    // Carriers are left out of the customer draw and kept apart as logistics units.
    WeightedPick customerPick;
    QList<int> noteCustomers;
    for (int i = 0; i < m_customers.size(); ++i) {
        if (m_customers.at(i).carrier)
            continue;
        noteCustomers << i;
        customerPick.add(m_customers.at(i).weight);
    }
    QList<int> carriers;
    for (int i = 0; i < m_customers.size(); ++i)
        if (m_customers.at(i).carrier)
            carriers << i;
    // Goods weights fall off with position in a 37-step cycle and are scaled by a fixed factor
    // from 0.5 to 1.49 derived from the index, so popularity is uneven without costing draws.
    WeightedPick goodsPick;
    for (int i = 0; i < m_goods.size(); ++i)
        goodsPick.add(1.0 / std::pow(double(i % 37 + 1), 0.6) * (0.5 + double((i * 7919) % 100) / 100.0));

    // Invoice numbers rise by 1 to 6 for each invoiced note and are written with eight digits.
    qint64 invoiceNo = 823451;
    int done = 0;
    // Reused for every note and cleared at its start, so no lines carry over.
    QList<int> chosen;
    QSet<int> chosenSet;
    Note note;
    for (int dayIndex = 0; dayIndex < days; ++dayIndex) {
        const int count = perDay.at(dayIndex);
        if (count == 0)
            continue;
        const QDate day = m_firstDay.addDays(dayIndex);
        // Age in days chooses the first-year price, the draft share and how far a part payment may
        // move the change time.
        const int age = int(day.daysTo(m_today));
        // Notes are entered during the working day, today only up to now.
        int startSec = OpeningHour * 3600;
        int endSec = (OpeningHour + WorkingHours) * 3600;
        // Today the window ends at the current time; before opening the start is pulled down to it
        // so the window never turns negative.
        if (day == m_today) {
            endSec = qMin(endSec, m_now.time().msecsSinceStartOfDay() / 1000);
            startSec = qMin(startSec, endSec);
        }
        // Notes are spread evenly: 4 notes over 36000 s give slots of 9000 s, and each note falls
        // in the first 90 % of its slot, so times rise with the bill number.
        const double slot = double(endSec - startSec) / count;
        for (int k = 0; k < count; ++k) {
            const int sec = startSec + int(slot * k + rng.unit() * slot * 0.9);
            const QDateTime input(day, QTime::fromMSecsSinceStartOfDay(qMin(sec, endSec) * 1000));
            // The third note of a day gets number 00003 after that day's yyyyMMdd.
            const QString billCode = QStringLiteral("No.%1-%2")
                                         .arg(day.toString(QStringLiteral("yyyyMMdd")))
                                         .arg(k + 1, 5, 10, QLatin1Char('0'));

            // The customer: one that was already there on the day.
            int ci = -1;
            // Up to 50 weighted draws for a customer already there on the day, then the first such
            // one in list order, failing all the first customer.
            for (int attempt = 0; attempt < 50 && ci < 0; ++attempt) {
                const int candidate = noteCustomers.at(customerPick.pick(rng));
                if (m_customers.at(candidate).since <= day)
                    ci = candidate;
            }
            for (int i = 0; ci < 0 && i < noteCustomers.size(); ++i)
                if (m_customers.at(noteCustomers.at(i)).since <= day)
                    ci = noteCustomers.at(i);
            if (ci < 0)
                ci = noteCustomers.first();
            const Customer &cus = m_customers.at(ci);

            // The handler: the customer's own when still employed.
            int hi = cus.handler;
            // The customer's own handler is kept when active; otherwise employees are redrawn at
            // random until one is active on the day.
            while (!m_employees.at(hi).activeOn(day))
                hi = rng.below(int(m_employees.size()));

            // Lines: mostly a few, sometimes many; no goods twice.
            const int lineCount = 1 + int(29.0 * std::pow(rng.unit(), 2.2));
            chosen.clear();
            chosenSet.clear();
            // At most 20 draws per wanted line; goods already chosen or stopped by that day are
            // skipped, so a note can get fewer lines than asked.
            for (int attempt = 0; chosen.size() < lineCount && attempt < lineCount * 20; ++attempt) {
                const int gi = goodsPick.pick(rng);
                const Goods &g = m_goods.at(gi);
                if (chosenSet.contains(gi) || (g.stopped && day >= g.stopDay))
                    continue;
                chosenSet.insert(gi);
                chosen << gi;
            }
            note.lines.clear();
            Money billQty, billMoney;
            // Line numbers start at 1 and follow the order of choice.
            for (int sh = 1; sh <= chosen.size(); ++sh) {
                const Goods &g = m_goods.at(chosen.at(sh - 1));
                const Money qty = quantityFor(rng, g);
                // List prices were about 5 % lower in the first year;
                // customers with a price agreement get their cut. Both kept to
                // the decimals of the list price.
                Money price = g.outPrice;
                // Notes over a year old use 95 % of the list price, e.g. 18.50 → 17.575 → 17.58; a
                // 5 % agreement then takes another 95 % of that.
                if (age > 365)
                    price = (price * Money::fromUnits(9500)).rounded(g.priceDecimals);
                if (cus.priceCut)
                    price = (price * Money::fromUnits(Money::Scale - cus.priceCut * 100))
                                .rounded(g.priceDecimals);
                // The line amount as the note entry computes it: quantity ×
                // price, rounded half away from zero to the decimals of the
                // price pattern (PriceSet). The product itself is exact in
                // Money: whole quantities times prices of up to four decimals,
                // or half quantities times prices of two.
                const Money amount = (qty * price).rounded(m_amountDecimals);
                // The header totals add the same rounded line amounts the lines store, so they
                // agree with them.
                billQty += qty;
                billMoney += amount;
                NoteLine line;
                line.sh = sh;
                line.spCode = g.code;
                line.spName = g.name;
                line.spKg = g.kg;
                line.spDw = g.dw;
                line.qty = qty;
                line.price = price;
                line.amount = amount;
                line.note = rng.chance(0.03) ? u8(LineRemarks[rng.below(int(std::size(LineRemarks)))])
                                             : QString(QLatin1String(""));
                note.lines << line;
            }
            m_summary.lines += int(chosen.size());

            // Discount: rounding off the small change, or a small percentage.
            Money discount;
            const double d = rng.unit();
            // Round-off: 156.40 loses its 0.40, leaving 156.00 due; above 2000 the step is ten, so
            // 2345.60 loses 5.60. The next 5 % of draws take 2 % off bills over 500: 200 units,
            // against the 3000 of the 30 % size step.
            if (d < 0.18 && billMoney > Money::fromInt(100)) {
                const qint64 step = billMoney > Money::fromInt(2000) ? 10 * Money::Scale : Money::Scale;
                discount = Money::fromUnits(billMoney.units() % step);
            } else if (d < 0.23 && billMoney > Money::fromInt(500)) {
                discount = (billMoney * Money::fromUnits(200)).rounded(2);
            }
            const Money due = billMoney - discount;

            // Confirmation: the last days still hold some drafts.
            const bool draft = age <= 3 ? rng.chance(0.35) : rng.chance(0.02);
            const bool confirmed = !draft;

            // Payment: shops pay on delivery; account customers after the end
            // of the following month.
            Money received;
            QDateTime lastChange = input.addSecs(rng.between(0, 600));
            const bool onAccount = cus.moneyType == QStringLiteral("月结") ||
                                   cus.moneyType == QStringLiteral("银行转账") ||
                                   cus.moneyType == QStringLiteral("支票");
            // A whole-unit part payment of 20 to 80 %, at least 1 and where possible one below the
            // whole amount: 156.00 due at 50 % gives 78.
            auto partOf = [&](const Money &m) {
                const qint64 whole = m.units() / Money::Scale;
                const qint64 part = qMax<qint64>(1, whole * rng.between(20, 80) / 100);
                return Money::fromInt(qMin(part, qMax<qint64>(1, whole - 1)));
            };
            // Customers who pay at once settle 92 % of notes in full, 4 % in part and leave the
            // rest open. A full payment is raised to the next multiple of ten 0.5 % of the time:
            // 156.00 becomes 160.
            if (confirmed && due > Money()) {
                const double p = rng.unit();
                if (!onAccount) {
                    if (p < 0.92)
                        received = due;
                    else if (p < 0.96)
                        received = partOf(due);
                } else {
                    // Due in the month after next, on day 1 to 21: a note of March falls due
                    // between 1 and 21 May. Paid notes take that moment as their last change; 20 %
                    // of notes not yet due are part-paid, the change moved up to age days on.
                    const QDate dueDay =
                        QDate(day.year(), day.month(), 1).addMonths(2).addDays(rng.between(0, 20));
                    if (dueDay <= m_today) {
                        if (p < 0.90)
                            received = due;
                        else if (p < 0.96)
                            received = partOf(due);
                        if (!received.isZero())
                            lastChange =
                                QDateTime(dueDay, QTime(rng.between(9, 17), rng.below(60), rng.below(60)));
                    } else if (p < 0.2) {
                        received = partOf(due);
                        lastChange = lastChange.addDays(rng.between(0, qMax(0, age)));
                    }
                }
                // Now and then a customer pays a little more than the note.
                if (received == due && rng.chance(0.005))
                    received = Money::fromInt((due.units() / Money::Scale / 10 + 1) * 10);
            }
            // Due days and added days can lie in the future; the change time is kept between input
            // and now.
            lastChange = clampToNow(qMax(lastChange, input));

            // Only confirmed company notes of 300 or more can be invoiced, and then half of them.
            const bool invoiced =
                cus.company && confirmed && billMoney >= Money::fromInt(300) && rng.chance(0.5);
            const QString fpCode =
                invoiced ? QStringLiteral("%1").arg(invoiceNo += rng.between(1, 6), 8, 10, QLatin1Char('0'))
                         : QString(QLatin1String(""));
            const bool byCarrier =
                cus.shType == QStringLiteral("物流托运") || cus.shType == QStringLiteral("快递");
            // Carrier and express notes take one of the carrier customers at random; freight is 10
            // to 200 in steps of 5.
            const Customer *carrier =
                byCarrier ? &m_customers.at(carriers.at(rng.below(int(carriers.size())))) : nullptr;
            const Money freight = carrier ? Money::fromInt(rng.between(2, 40) * 5) : Money();

            // The note as the entry window stores it, then as confirming and
            // settling leave it.
            NoteHeader &h = note.header;
            // Reset because note is reused, so no field of the previous note carries over.
            h = NoteHeader();
            h.billCode = billCode;
            h.dDate = day;
            h.sxMan = m_employees.at(hi).name;
            h.unitCode = cus.code;
            h.theUnit = cus.name;
            // Every note uses the contact fields, filled from the customer's address, phone and
            // contact.
            h.useContact = true;
            h.unitAddr = cus.addr;
            h.unitPhone = cus.phone;
            h.unitMan = cus.man;
            h.dBillCode = cus.company && rng.chance(0.3)
                              ? QStringLiteral("PO") + day.toString(QStringLiteral("yyMMdd")) + rng.digits(3)
                              : QString(QLatin1String(""));
            h.billQty = billQty;
            h.billMoney = billMoney;
            h.yhMoney = discount;
            h.ysMoney = due;
            h.getedMoney = received;
            h.sxNote = rng.chance(0.08) ? u8(NoteRemarks[rng.below(int(std::size(NoteRemarks)))])
                                        : QString(QLatin1String(""));
            h.isSH = confirmed;
            h.shMan = confirmed ? m_operator : QString();
            h.fpCode = fpCode;
            // Without a carrier the logistics panel is not in use.
            h.useLogistics = carrier != nullptr;
            if (carrier) {
                h.wlUnit = carrier->name;
                h.wlMan = carrier->man;
                h.wlPhone = carrier->phone;
                h.wlBillCode = rng.digits(12);
                h.wlMoney = freight;
            }
            h.moneyType = cus.moneyType;
            h.shType = cus.shType;
            h.operMan = m_operator;
            h.inputDate = input;
            h.lastDate = lastChange;
            // A failure of the batch ends the whole run; the summary only counts notes the batch
            // accepted.
            if (!notes.add(note, error))
                return false;

            m_summary.billMoney += billMoney;
            m_summary.receivable += due;
            m_summary.received += received;
            // Days are visited in order, so the first and last days with notes are the first and
            // latest seen.
            if (!m_summary.firstDay.isValid())
                m_summary.firstDay = day;
            m_summary.lastDay = day;
            ++done;
            // Reports every 5000 notes and once more after finish with the final count; an empty
            // progress callback is skipped.
            if (m_progress && done % 5000 == 0)
                m_progress(done, m_noteCount);
        }
    }
    // A failing finish fails the run before the summary records the note count.
    if (!notes.finish(error))
        return false;
    m_summary.notes = done;
    if (m_progress)
        m_progress(done, m_noteCount);
    return true;
}

bool Generator::run(QString *error, DemoData::Summary *summary)
{
    QElapsedTimer timer;
    timer.start();
    // Checked before any database access: counts outside 0 to MaxNotes are refused.
    if (m_noteCount < 0 || m_noteCount > DemoData::MaxNotes) {
        if (error)
            *error = QStringLiteral("演示送货单的数量应在0到%1之间。").arg(DemoData::MaxNotes);
        return false;
    }
    if (!m_db.isOpen()) {
        if (error)
            *error = QStringLiteral("没有连接到账套。");
        return false;
    }
    m_now = Clock::now();
    m_today = m_now.date();
    // The period holds today and the two years before it.
    m_firstDay = m_today.addMonths(-24).addDays(1);
    m_amountDecimals = Money::decimalsOfPattern(SysVar.PriceSet);

    // A large page cache for the bulk load keeps the growing indexes of the
    // note lines in memory instead of spilling them to the file mid-way.
    std::unique_ptr<CacheSize> cache;
    // Only SQLite above 1000 notes gets the larger cache; the unique_ptr restores the old size on
    // every return path.
    if (m_data.dialect().backend() == SqlDialect::Backend::SQLite && m_noteCount > 1000)
        cache = std::make_unique<CacheSize>(m_db, 256 * 1024);

    // Declared before the transaction: its statements are kept until the
    // transaction has ended, so that a failed one can be freed on the server.
    NoteStore::Batch notes(m_data);
    Transaction tx(m_db);
    if (!tx.begin(error))
        return false;
    // The order matters: every insert needs the operator name, customers draw handlers from the
    // employees, and notes need goods, employees and customers in memory.
    if (!refuseWhenNotesExist(error) || !readOperator(error) || !makeCategoriesAndGoods(error) ||
        !makeEmployees(error) || !makeCustomers(error) || !fillCompany(error))
        return false;
    NoteIndexes indexes(m_db, m_data.dialect());
    // From 10000 notes the plain note indexes are dropped for the load and built again afterwards,
    // all inside the transaction.
    const bool bulk = m_noteCount >= 10000;
    if ((bulk && !indexes.drop(error)) || !makeNotes(notes, error) || (bulk && !indexes.create(error)))
        return false;
    if (!tx.commit(error))
        return false;
    // The time covers the whole run, commit included.
    m_summary.milliseconds = timer.elapsed();
    if (summary)
        *summary = m_summary;
    return true;
}

} // namespace

// Digits at even positions count once and at odd positions three times; the check digit brings the
// sum to a multiple of ten. For 690000000001: 6 + 27 + 3 = 36, so 4. Only the first twelve
// characters count, a shorter string is summed as far as it goes, and characters are not checked
// for being digits.
int DemoData::ean13CheckDigit(const QString &firstTwelve)
{
    int sum = 0;
    for (int i = 0; i < 12 && i < firstTwelve.size(); ++i)
        sum += (firstTwelve.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

// One Generator per call; error and summary may be null and progress may be empty, as the
// generator tests each before use.
bool DemoData::seed(Tdm &data, int notes, QString *error, Summary *summary, const Progress &progress)
{
    Generator generator(data, notes, progress);
    return generator.run(error, summary);
}
