#!/usr/bin/env python3
"""Writes engine/data/pinyintable.cpp, the pinyin data of the SQLite functions.

The data has these parts:

* "?" (a character without a known reading) and then the toneless syllables
  in pinyin order, so that comparing two indexes compares the syllables;
* the GBK code of the first GB2312 level-1 character of each syllable that
  level 1 has, with the syllable; level 1 is ordered by pinyin, so these starts
  place every level-1 character;
* the readings of every other double-byte GBK character, sorted by code, one
  entry per reading with the customary reading first;
* for the initials of the string functions: the first character of each
  letter's stretch of level 1, the initials of the level-2 characters by code,
  and the characters whose initial is not the one their code gives.

The readings come from the Unicode Han database (Unihan_Readings.txt of the
Debian package unicode-data, plain, bz2-compressed or inside Unihan.zip); the
GBK codes from Python's GBK codec. The build only compiles the generated file:

    python3 tools/gen_pinyin_table.py [path/to/Unihan_Readings.txt]
"""

import bz2
import collections
import io
import os
import sys
import unicodedata
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "engine", "data", "pinyintable.cpp")
UNICODE_DIR = "/usr/share/unicode"

SYLLABLES = """
a ai an ang ao ba bai ban bang bao be bei ben beng bi bia bian biao bie bin bing bo bu ca cai can cang cao ce cen
ceng ceok ceom ceon ceor cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui
chun chuo ci cis cong cou cu cuan cui cun cuo da dai dan dang dao de dei dem den deng di dia dian diao die dim ding
diu dong dou du duan dui dul dun duo e en eng eo eol eom eos er fa fan fang fei fen feng fo fou fu ga gad gai gan
gang gao ge gei gen geng gib go gong gou gu gua guai guan guang gui gun guo ha hai hal han hang hao he hei hen heng
ho hol hong hou hu hua huai huan huang hui hun huo hwa i ji jia jian jiang jiao jie jin jing jiong jiu jou ju juan
jue jun ka kai kal kan kang kao ke kei ken keng ki kong kos kou ku kua kuai kuan kuang kui kun kuo kweok kwi la lai
lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lue lun luo lv m ma mai man
mang mao me mei men meng meo mi mian miao mie min ming miu mo mou mu myeo myeon myeong n na nai nan nang nao ne nei
nem nen neng neus ng ngag ngai ngam ni nian niang niao nie nin ning niu nong nou nu nuan nue nun nung nuo nv nve o
oes ol on ou pa pai pak pan pang pao pei pen peng peol phas phdeng phoi phos pi pian piao pie pin ping po pou ppun
pu q qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ra ram ran rang rao re ren reng ri rong rou ru
rua ruan rui run ruo sa saeng sai sal san sang sao se sed sei sen seng seo seon sha shai shan shang shao she shen
sheng shi shou shu shua shuai shuan shuang shui shun shuo shw si so sol song sou su suan sui sun suo ta tae tai tan
tang tao te teng ti tian tiao tie ting tol ton tong tou tu tuan tui tun tuo uu wa wai wan wang wei wen weng wie wo
wu xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan
yue yun za zad zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua
zhuai zhuan zhuang zhui zhun zhuo zi zo zong zou zu zuan zui zun zuo
""".split()

# The first GB2312 level-1 character of each syllable that level 1 has.
LEVEL1_FIRST = """
a啊 ai埃 an鞍 ang肮 ao凹
ba芭 bai白 ban斑 bang邦 bao苞 bei杯 ben奔 beng崩 bi逼 bian鞭 biao标 bie鳖 bin彬 bing兵 bo玻 bu哺
ca擦 cai猜 can餐 cang苍 cao操 ce厕 ceng层 cha插 chai拆 chan搀 chang昌 chao超 che车 chen郴 cheng撑 chi吃 chong充
chou抽 chu初 chuai揣 chuan川 chuang疮 chui吹 chun春 chuo戳 ci疵 cong聪 cou凑 cu粗 cuan蹿 cui摧 cun村 cuo磋
da搭 dai呆 dan耽 dang当 dao刀 de德 deng蹬 di堤 dian颠 diao碉 die跌 ding丁 diu丢 dong东 dou兜 du都 duan端 dui堆
dun墩 duo掇
e蛾 en恩 er而
fa发 fan藩 fang坊 fei菲 fen芬 feng丰 fo佛 fou否 fu夫
ga噶 gai该 gan干 gang冈 gao篙 ge哥 gei给 gen根 geng耕 gong工 gou钩 gu辜 gua刮 guai乖 guan棺 guang光 gui瑰 gun辊 guo锅
ha哈 hai骸 han酣 hang夯 hao壕 he呵 hei嘿 hen痕 heng哼 hong轰 hou喉 hu呼 hua花 huai槐 huan欢 huang荒 hui灰 hun荤 huo豁
ji击 jia嘉 jian歼 jiang僵 jiao蕉 jie揭 jin巾 jing荆 jiong炯 jiu揪 ju鞠 juan捐 jue撅 jun均
ka喀 kai开 kan刊 kang康 kao考 ke坷 ken肯 keng坑 kong空 kou抠 ku枯 kua夸 kuai块 kuan宽 kuang匡 kui亏 kun坤 kuo括
la垃 lai莱 lan蓝 lang琅 lao捞 le勒 lei雷 leng棱 li厘 lia俩 lian联 liang粮 liao撩 lie列 lin琳 ling玲 liu溜 long龙
lou楼 lu芦 lv驴 luan峦 lue掠 lun抡 luo萝
ma妈 mai埋 man瞒 mang芒 mao猫 me么 mei玫 men门 meng萌 mi眯 mian棉 miao苗 mie蔑 min民 ming明 miu谬 mo摸 mou谋 mu拇
na拿 nai氖 nan南 nang囊 nao挠 ne呢 nei馁 nen嫩 neng能 ni妮 nian蔫 niang娘 niao鸟 nie捏 nin您 ning柠 niu牛 nong脓
nu奴 nv女 nuan暖 nue虐 nuo挪
o哦 ou欧
pa啪 pai拍 pan攀 pang乓 pao抛 pei呸 pen喷 peng砰 pi坯 pian篇 piao飘 pie撇 pin拼 ping乒 po坡 pu扑
qi期 qia掐 qian牵 qiang枪 qiao橇 qie切 qin钦 qing青 qiong琼 qiu秋 qu趋 quan圈 que缺 qun裙
ran然 rang瓤 rao饶 re惹 ren壬 reng扔 ri日 rong戎 rou揉 ru茹 ruan软 rui蕊 run闰 ruo若
sa撒 sai腮 san三 sang桑 sao搔 se瑟 sen森 seng僧 sha莎 shai筛 shan珊 shang墒 shao梢 she奢 shen砷 sheng声 shi师
shou收 shu蔬 shua刷 shuai摔 shuan栓 shuang霜 shui谁 shun吮 shuo说 si斯 song松 sou搜 su嗽 suan酸 sui虽 sun孙 suo蓑
ta塌 tai胎 tan坍 tang汤 tao掏 te特 teng藤 ti梯 tian天 tiao挑 tie贴 ting厅 tong通 tou偷 tu凸 tuan湍 tui推 tun吞 tuo拖
wa挖 wai歪 wan豌 wang汪 wei威 wen瘟 weng嗡 wo挝 wu巫
xi昔 xia瞎 xian掀 xiang相 xiao萧 xie楔 xin薪 xing星 xiong兄 xiu休 xu墟 xuan轩 xue靴 xun勋
ya压 yan焉 yang殃 yao邀 ye椰 yi一 yin茵 ying英 yo哟 yong拥 you幽 yu淤 yuan鸳 yue曰 yun耘
za匝 zai栽 zan咱 zang赃 zao遭 ze责 zei贼 zen怎 zeng增 zha扎 zhai摘 zhan瞻 zhang樟 zhao招 zhe遮 zhen珍 zheng蒸 zhi芝
zhong中 zhou舟 zhu珠 zhua抓 zhuai拽 zhuan专 zhuang桩 zhui椎 zhun谆 zhuo捉 zi兹 zong鬃 zou邹 zu租 zuan钻 zui嘴 zun尊
zuo昨
""".split()

# The first character of each letter's stretch of GB2312 level 1, with its code.
INITIAL_BOUNDARIES = """
a啊B0A1
b芭B0C5
c擦B2C1
d搭B4EE
e蛾B6EA
f发B7A2
g噶B8C1
h哈B9FE
j击BBF7
k喀BFA6
l垃C0AC
m妈C2E8
n拿C4C3
o欧C5B7
p啪C5BE
q期C6DA
r然C8BB
s撒C8F6
t塌CBFA
w挖CDDA
x昔CEF4
y压D1B9
z匝D4D1
""".split()

# Initials of GB2312 level 2 (lead bytes D8 to F7, trail bytes A1 to FE); "_" stands for a blank.
LEVEL2_INITIALS = """
cjwgnspgcgnesypbtyyzdxykygtdjnmjqmbsgzscyjsyyzpgkbzgycywykgkljswkpjqhyzwddzlsgmrypywwcckznkydg
ttnjjeykkzytcjnmcylqlypyqfqrpzslwbtgkjfyxjwzltbncxjjjjzxdttsqzycdxxhgckbphffssyybgmxlpbylllhlx
spzmyjhsojnghdzqyklgjhxgqzhxqgkezzwyscscjxyeyxadzpmdssmzjzqjyzcdjewqjbdzbxgznzcpwhkxhqkmwfbpby
dtjzzkqhylygxfptyjyyzpszlfchmqshgmxxsxjjsdcsbbqbefsjyhxwgzkpylqbgldlcctnmayddkssngycsgxlyzaybn
ptsdkdylhgymylcxpycjndqjwxqxfyyfjlejbzrxccqwqqsbzkymgplbmjrqcflnymyqmsqyrbcjthztqfrxqhxmjjcjlx
qgjmshzkbswyemyltxfsydsglycjqxsjnqbsctyhbftdcyzdjwyghqfrxwckqkxebptlpxjzsrmebwhjlbjslyysmdxlcl
qkxlhxjrzjmfqhxhwywsbhtrxxglhqhfnmcykldyxzpwlggsmtcfpajjzyljtyanjgbjplqgdzyqyaxbkysecjsznslyzh
zxlzcghpxzhznytdsbcjkdlzayfmydlebbgqyzkxgldndnyskjshdlyxbcghxypkdqmmzngmmclgwzszxzjfznmlzzthcs
ydbdllscddnlkjykjsycjlkohqasdknhcsganhdaashtcplcpqybsdmpjlpcjoqlcdhjjysprchnknnlhlyyqyhwzptczg
wwmzffjqqqqyxaclbhkdjxdgmmydjxzllsygxgkjrywzwyclzmssjzldbydcpcxyhlxchyzjqsqqagmnyxpfrkssbjlyxy
syglnscmhcwwmnzjjlxxhchsyd_ctxrycyxbyhcsmxjsznpwgpxxtaybgajcxlysdccwzocwkccsbnhcpdyznfcyytyckx
kybsqkkytqqxfcwchcykelzqbsqyjqcclmthsywhmktlkjlycxwheqqhtqhzpqsqscfymmdmgbwhwlgsllysdlmlxpthmj
hwljzyhzjxhtxjlhxrswlwzjcbxmhzqxsdzpmgfcsglsxymjshxpjxwmyqksmyplrthbxftpmhyxlchlhlzylxgsssstcl
sldclrpbhzhxyyfhbbgdmycnqqwlqhjjzywjzyejjdhpblqxtqkwhlchqxagtlxljxmslxhtzkzjecxjcjnmfbycsfywyb
jzgnysdzsqyrsljpclpwxsdwejbjcbcnaytwgmpabclyqpclzxsbnmsggfnzjjbzsfzyndxhplqkzczwalsbccjxjyzhwk
ypsgxfzfcdkhjgxdlqfsgdslqwzkxtmhsbgzmjzrglyjbpmlmsxlzjqqhzsjczydjwbmjklddpmjegxyhylxhlqyqhkycw
cjmyyxnatjhyccxzpcqlbzwwytwbqcmlpmyrjcccxfpznzzljplxxyztzlgdldcklyrlzgqtgjhhgjljaxfgfjzslcfdqz
lclgjdjcsnclljpjqdcclcjxmyzftsxgcgsbrzxjqqctzhgyqtjqqlzxjylylbcyamcstylpdjbyregkjzyzhlyszqlznw
czcllwjqjjjkdgjzolbbzppglghtgzxyghzmycnqsycyhbhgxkamtxyxnbskyzzgjzlqjdfcjxdygjqjjpmgwgjjjpkqsb
gbmmcjssclpqpdxcdyykywcjddyygywrhjrtgznyqldkljszzgzqzjgdykshpzmtlcpwnjafyzdjcnmwescyglbtzcgmss
llyxqsxsbsjsbbggghfjlypmzjnlyywdqshzxtyywhmcyhywdbxbtlmsyyyfsxjcsdxxlhjhf_sxzqhfzmzcztqcxzxrtt
djhnnyzqqmnqdmmglydxmjgdhcdyzbffallztdltfxmxqzdngwqdbdczjdxbzgsqqddjcmbkzffxmkdmdsyyszcmljdsyn
sprskmkmpcklgdbqtfzswtfgglyplljzhgjjgypzltcsmcnbtjbqfkthbyzgkpbbymtdssxtbnpdkleycjnycdykzddhqh
sdzsctarlltkzlgecllkjlqjaqnbdkkghpjtzqksecshalqfmmgjnlyjbbtmlyzxdcjpldlpcqdhzycbzsczbzmsljflkr
zjsnfrgjhxpdhyjybzgdljcsezgxlblhyxtwmabchecmwyjyzlljjyhlgbdjlslygkdzpzxjyyzlwcxszfgwyydlyhcljs
cmbjhblyzlycblydpdqysxqzbytdkyyjyycnrjmpdjgklcljbctbjddbblblczqrppxjcglzcshltoljnmdddlngkaqhqh
jhykheznmshrp_qqjchgmfprxhjgdychghlyrzqlcyqjnzsqtkqjymszswlcfqqqxyfggyptqwlmcrnfkkfsyylqbmqamm
myxctpshcptxxzzsmphpshmclmldqfyqxszyjdjjzzhqpdszglstjbckbxyqzjsgpsxqzqzrqtbdkyxzkhhgflbcsmdldg
dzdblzyycxnncsybzbfglzzxswmsccmqnjqsbdqsjtxxmbltxzclzshzcxrqjgjylxzfjphyxzqqydfqjjlzznzjcdgzyg
ctxmzysctlkphtxhtlbjxjlxscdqxcbbtjfqzfsltjbtkqbxxjjljchczdbzjdczjdcprnpqcjpfczlclzxbdmxmphjsgz
gszzqlylwtjpfsyasmcjbtzyycwmytcsjjlqcqlwzmalbxyfbpnlsfhtgjwejjxxglljstgshjqlzfkcgnndszfdeqfhbs
aqtgylbxmmygszldydqmjjrgbjtkgdhgkblqkbdmbylxwcxyttybkmrtjzxqjbhlmhmjjzmqasldcyxyqdlqcafywyxqhz
""".split()

# Characters of several readings whose initial is not the one their code gives.
INITIAL_EXCEPTIONS = """
a 凹艾阿
b 便堡扁扒扳暴泊磅膀般裨辟钯骠
c 乘仇传伺侧刹厂厕参嘲幢掺撮曾朝枞查畜禅臭藏褚车酢长颤
d 丁佃侗单叨呆喋坻堆堕峒帱澄绨舵蹲钿铛
e 恶蛾
f 冯否拂玢繁莩
g 咖广柜桧给莞蛤谷革龟
h 会合哗唬嘿坏夯浒红纥荤虹行貉郇镐颌鹄鹘
j 伽侥剿句咀嘏均夹将枸炅祭稽筠缉缴芥苣荠蕉袷见解贾降颈颉
k 傀卡吭呵咳壳扛括栝楷槛浍溃蚵阚
l 乐咯姥悝栎泷泺硌纶腊蜡靓鬲
m 乜娩泌祢秘芒蔓
n 佴喏囝尿弄拗鸟
p 刨匹吡埔埤屏彷曝瀑炮番缏耙脯芘陂魄
q 且乾亟其券区圈奇契峤嵌廑强期栖浅湫炔犍瞧瞿矜茄茜蝤趄蹊铅鞘麇齐
s 俟勺匙厦嗄宿属掸术杓沈渑率盛省石苕葚蛇蛸衰裳识说适髟
t 倘呔嗒囤垌塔屯弹恫慝提柁汤沓漯澹焘町覃调铤陶驮骀
w 万哦唔喔尉尾挝无涡菀蔚隗
x 吓嘘噱嚣圩巷戌戏挟校歙浚瘕砉系纤藓虾邪镡霰饧
y 仡佚俞剡叶吁嗌圜圻尢屹於欹涌疋疟窨繇腌荑荥遗铫阏阽鼽龈
z 兹卒召呲喳嘬峙忪戆折拽攒曳栅椎椹楂殖氏沌溱焯种粘粥缲翟苎茈轧重隹鲭
""".strip().splitlines()

# Dictionaries of the modern standard language whose extra readings are kept
# after the customary one.
EXTRA_READING_FIELDS = ("kTGHZ2013", "kXHC1983")

# Characters whose readings the engine's data has always given otherwise than
# the Unihan fields above; pinyin keys already stored in databases depend on them.
FIXED_READINGS = {
    0x8140: ["kao", "yu"],
    0xFD9B: ["yue"],
}


def read_unihan(path):
    if path:
        candidates = [path]
    else:
        candidates = [os.path.join(UNICODE_DIR, name)
                      for name in ("Unihan_Readings.txt", "Unihan_Readings.txt.bz2", "Unihan.zip")]
    for candidate in candidates:
        if not os.path.exists(candidate):
            continue
        if candidate.endswith(".bz2"):
            return bz2.open(candidate, "rt", encoding="utf-8").read()
        if candidate.endswith(".zip"):
            with zipfile.ZipFile(candidate) as archive:
                return io.TextIOWrapper(archive.open("Unihan_Readings.txt"), encoding="utf-8").read()
        return open(candidate, encoding="utf-8").read()
    sys.exit("Unihan_Readings.txt not found (install the package unicode-data)")


def toneless(reading):
    # ü (with or without a tone mark) is written v, except in lüe and nüe,
    # which the syllable list spells lue and nue.
    reading = unicodedata.normalize("NFD", reading.lower()).replace("u\u0308", "v")
    reading = "".join(c for c in reading if not unicodedata.combining(c))
    if reading in ("lve", "nve"):
        reading = reading[0] + "ue"
    return reading


def in_gb2312_block(code):
    lead, trail = code >> 8, code & 0xFF
    return (0xA1 <= lead <= 0xD6 and trail >= 0xA1) or (lead == 0xD7 and 0xA1 <= trail <= 0xF9)


def gbk_code(char):
    data = char.encode("gbk")
    assert len(data) == 2, char
    return data[0] << 8 | data[1]


def collation_key(syllable):
    # Pinyin order puts ü (written v) right after u: lu, lv, luan, ... luo. Plain
    # alphabetical order would put lv after luo and disagree with the level-1 codes.
    return syllable.replace("v", "u\x01")


def write_initials(out):
    boundaries = [(row[0], row[1], int(row[2:], 16)) for row in INITIAL_BOUNDARIES]
    assert "".join(letter for letter, _, _ in boundaries) == "abcdefghjklmnopqrstwxyz"
    for _, char, code in boundaries:
        assert gbk_code(char) == code, char
    out.write("\nconst PinyinTable::Initial PinyinTable::levelOneInitials[] = {\n")
    for i in range(0, len(boundaries), 6):
        out.write("    " + " ".join("{0x%04X, '%s'}," % (code, letter) for letter, _, code in boundaries[i:i + 6]) + "\n")
    out.write("};\nconst int PinyinTable::levelOneInitialCount = %d;\n\n" % len(boundaries))

    assert len(LEVEL2_INITIALS) == 0xF7 - 0xD8 + 1
    out.write("const char *const PinyinTable::levelTwoInitials[] = {\n")
    for lead, row in zip(range(0xD8, 0xF8), LEVEL2_INITIALS):
        assert len(row) == 0xFE - 0xA1 + 1 and set(row) <= set("abcdefghjklmnopqrstwxyz_"), lead
        out.write('    "%s", // %02X\n' % (row.replace("_", " "), lead))
    out.write("};\n\n")

    exceptions = {}
    for line in INITIAL_EXCEPTIONS:
        letter, chars = line.split()
        for char in chars:
            assert exceptions.setdefault(ord(char), letter) == letter, char
    out.write("const PinyinTable::Initial PinyinTable::initialExceptions[] = {\n")
    items = sorted(exceptions.items())
    for i in range(0, len(items), 6):
        out.write("    " + " ".join("{0x%04X, '%s'}," % item for item in items[i:i + 6]) + "\n")
    out.write("};\nconst int PinyinTable::initialExceptionCount = %d;\n// clang-format on\n" % len(items))


def main():
    syllables = sorted(SYLLABLES, key=collation_key)
    assert len(set(syllables)) == len(syllables)
    # "?" sorts before every letter, so it takes index 0 and indexes compare like the syllables.
    syllables.insert(0, "?")
    index = {syllable: i for i, syllable in enumerate(syllables)}

    starts = sorted((gbk_code(entry[-1]), index[entry[:-1]]) for entry in LEVEL1_FIRST)
    assert [s for _, s in starts] == sorted(s for _, s in starts), "level-1 codes must follow the syllable order"

    fields = collections.defaultdict(dict)
    for line in read_unihan(sys.argv[1] if len(sys.argv) > 1 else None).splitlines():
        if not line or line.startswith("#"):
            continue
        codepoint, field, value = line.split("\t")
        fields[int(codepoint[2:], 16)][field] = value

    readings = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            code = lead << 8 | trail
            if trail == 0x7F or in_gb2312_block(code):
                continue
            try:
                char = bytes([lead, trail]).decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(char) != 1:
                continue
            entry = fields.get(ord(char), {})
            spellings = entry.get("kMandarin", "").split()
            for field in EXTRA_READING_FIELDS:
                for item in entry.get(field, "").split():
                    spellings += item.split(":", 1)[1].split(",")
            spellings = FIXED_READINGS.get(code, spellings)
            seen = []
            for spelling in spellings:
                syllable = toneless(spelling)
                # A handful of interjection readings (hm, fiao, ...) have no syllable of their own.
                if syllable in index and syllable != "?" and syllable not in seen:
                    seen.append(syllable)
            readings += [(index[syllable], code) for syllable in seen]

    out = io.StringIO()
    out.write("// Generated by tools/gen_pinyin_table.py from the Unihan Mandarin readings. Do not edit.\n")
    out.write('#include "data/pinyintable.h"\n\n// clang-format off\n')
    out.write("const char *const PinyinTable::syllables[] = {\n")
    names = ['"%s"' % s for s in syllables]
    for i in range(0, len(names), 12):
        out.write("    " + ", ".join(names[i:i + 12]) + ",\n")
    out.write("};\n")
    out.write("const int PinyinTable::syllableCount = %d;\n\n" % len(syllables))
    out.write("const PinyinTable::Entry PinyinTable::levelOneStarts[] = {\n")
    for i in range(0, len(starts), 6):
        out.write("    " + " ".join("{0x%04X, %d}," % r for r in starts[i:i + 6]) + "\n")
    out.write("};\n")
    out.write("const int PinyinTable::levelOneStartCount = %d;\n\n" % len(starts))
    out.write("const PinyinTable::Entry PinyinTable::readings[] = {\n")
    for i in range(0, len(readings), 6):
        out.write("    " + " ".join("{0x%04X, %d}," % (c, s) for s, c in readings[i:i + 6]) + "\n")
    out.write("};\n")
    out.write("const int PinyinTable::readingCount = %d;\n" % len(readings))

    write_initials(out)

    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write(out.getvalue())
    print("%s: %d syllables, %d level-1 starts, %d readings of %d characters" % (
        OUTPUT, len(syllables), len(starts), len(readings), len({code for _, code in readings})))


if __name__ == "__main__":
    main()
