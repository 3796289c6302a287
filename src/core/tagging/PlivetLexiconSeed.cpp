/*
 * Builds the vocabulary that is compiled into the program: a list of terms with their names in ten
 * languages, and a list of extra words that each point at one of those terms by id. One helper
 * turns a row of strings into a PlivetTerm, and the term list is a table of calls to it. The two
 * lists are tied together only by the id text, which nothing here checks, so an id changed in one
 * must be changed in the other. Both are created on first use and then handed out by constant
 * reference, so callers share the same objects.
 */
#include "tagging/PlivetLexicon.h"

// The built-in vocabulary every workspace lexicon starts from. The order of the seed matters:
// where two terms share a folded key ("vaso"), the later one owns it.
using namespace Qt::StringLiterals;

// Fills one term from positional strings. The id, zh, en and ja must be given, while the other
// languages are optional and std::nullopt stands for "no value". Since the arguments are all text,
// two languages swapped by mistake still compile and simply end up under the wrong code, so a new
// row has to follow the parameter order exactly. An empty string is not the same as std::nullopt:
// it counts as a value and would be stored as an empty alias.
PlivetTerm PlivetLexicon::term(const QString& canonicalId, const QString& zh, const QString& en, const QString& ja,
                               const std::optional<QString>& zhHant, const std::optional<QString>& es,
                               const std::optional<QString>& pt, const std::optional<QString>& fr,
                               const std::optional<QString>& de, const std::optional<QString>& ko,
                               const std::optional<QString>& ar)
{
    PlivetTerm t;
    t.canonicalId = canonicalId;
    // The Simplified Chinese name serves three purposes: it is the display tag, the description
    // and the "zh" alias. Changing the zh argument of a row therefore changes all three, and for a
    // row without a Traditional form the "zh-Hant" alias as well.
    t.displayTag = zh;
    t.description = zh;
    t.aliases.insert(u"zh"_s, zh);
    t.aliases.insert(u"en"_s, en);
    t.aliases.insert(u"ja"_s, ja);
    // This code is always present, unlike the optional ones below, because a missing Traditional
    // form falls back to the Simplified one. The row "tag.document.receipt" passes std::nullopt
    // here, so both its "zh" and its "zh-Hant" alias are "小票". The row "tag.vessel.plate" passes
    // its own form and gets "盘子" for "zh" and "盤子" for "zh-Hant".
    t.aliases.insert(u"zh-Hant"_s, zhHant.value_or(zh));
    // Pairs each optional parameter with its language code so that one loop can treat them alike.
    // The table holds pointers to the parameters, which avoids copying the optionals and is sound
    // because the table does not outlive this call. A further language needs both a parameter and
    // an entry here; with the parameter alone its value would be accepted and then dropped.
    const std::pair<QString, const std::optional<QString>*> others[] = {
        {u"es"_s, &es}, {u"pt"_s, &pt}, {u"fr"_s, &fr}, {u"de"_s, &de}, {u"ko"_s, &ko}, {u"ar"_s, &ar},
    };
    // The first dereference follows the pointer to the optional and the second takes the string
    // out of it, which is allowed only after has_value() has been checked. A language without a
    // value gets no key at all, so a lookup by its code finds nothing rather than an empty name.
    // The order of the insertions has no effect, because QMap keeps its entries sorted by key.
    for (const auto& [code, value] : others)
        if (value->has_value()) t.aliases.insert(code, **value);
    return t;
}

// Returns the same list on every call. It is a local static, so the rows are built by the first
// caller, and C++ guarantees that this happens once even if several threads arrive together. The
// list is constant, so a caller that wants to add or merge terms has to work on a copy. In
// "tag.vessel.vase" and "tag.vessel.pot" the Portuguese name is "vaso" both times; the pot row
// comes second, so sorting or regrouping the rows could hand that word to the other term.
const QList<PlivetTerm>& PlivetLexicon::seed()
{
    // id, zh, en, ja, zh-Hant, es, pt, fr, de, ko, ar
    static const QList<PlivetTerm> terms{
        term(u"tag.vessel.cup"_s, u"杯子"_s, u"cup"_s, u"コップ"_s, u"杯子"_s, u"taza"_s, u"copo"_s, u"tasse"_s, u"Tasse"_s, u"컵"_s, u"كوب"_s),
        term(u"tag.vessel.mug"_s, u"马克杯"_s, u"mug"_s, u"マグ"_s, u"馬克杯"_s, u"mug"_s, u"caneca"_s, u"mug"_s, u"Becher"_s, u"머그"_s, u"مج"_s),
        term(u"tag.vessel.bottle"_s, u"瓶子"_s, u"bottle"_s, u"ボトル"_s, u"瓶子"_s, u"botella"_s, u"garrafa"_s, u"bouteille"_s, u"Flasche"_s, u"병"_s, u"زجاجة"_s),
        term(u"tag.vessel.bowl"_s, u"碗"_s, u"bowl"_s, u"ボウル"_s, u"碗"_s, u"cuenco"_s, u"tigela"_s, u"bol"_s, u"Schüssel"_s, u"그릇"_s, u"وعاء"_s),
        term(u"tag.vessel.plate"_s, u"盘子"_s, u"plate"_s, u"皿"_s, u"盤子"_s, u"plato"_s, u"prato"_s, u"assiette"_s, u"Teller"_s, u"접시"_s, u"طبق"_s),
        term(u"tag.vessel.tableware"_s, u"餐具"_s, u"tableware"_s, u"食器"_s, u"餐具"_s, u"vajilla"_s, u"louça"_s, u"vaisselle"_s, u"Geschirr"_s, u"식기"_s, u"أدوات مائدة"_s),
        term(u"tag.vessel.glass"_s, u"玻璃"_s, u"glass"_s, u"ガラス"_s, u"玻璃"_s, u"vidrio"_s, u"vidro"_s, u"verre"_s, u"Glas"_s, u"유리"_s, u"زجاج"_s),
        term(u"tag.vessel.vase"_s, u"花瓶"_s, u"vase"_s, u"花瓶"_s, u"花瓶"_s, u"jarrón"_s, u"vaso"_s, u"vase"_s, u"Vase"_s, u"화병"_s, u"مزهرية"_s),
        term(u"tag.vessel.pot"_s, u"花盆"_s, u"pot"_s, u"鉢"_s, u"花盆"_s, u"maceta"_s, u"vaso"_s, u"pot"_s, u"Topf"_s, u"화분"_s, u"أصيص"_s),
        term(u"tag.food.food"_s, u"食物"_s, u"food"_s, u"食べ物"_s, u"食物"_s, u"comida"_s, u"comida"_s, u"nourriture"_s, u"Essen"_s, u"음식"_s, u"طعام"_s),
        term(u"tag.food.drink"_s, u"饮料"_s, u"drink"_s, u"飲み物"_s, u"飲料"_s, u"bebida"_s, u"bebida"_s, u"boisson"_s, u"Getränk"_s, u"음료"_s, u"مشروب"_s),
        term(u"tag.person.person"_s, u"人物"_s, u"person"_s, u"人物"_s, u"人物"_s, u"persona"_s, u"pessoa"_s, u"personne"_s, u"Person"_s, u"인물"_s, u"شخص"_s),
        term(u"tag.person.face"_s, u"脸"_s, u"face"_s, u"顔"_s, u"臉"_s, u"cara"_s, u"rosto"_s, u"visage"_s, u"Gesicht"_s, u"얼굴"_s, u"وجه"_s),
        term(u"tag.person.hand"_s, u"手"_s, u"hand"_s, u"手"_s, u"手"_s, u"mano"_s, u"mão"_s, u"main"_s, u"Hand"_s, u"손"_s, u"يد"_s),
        term(u"tag.animal.animal"_s, u"动物"_s, u"animal"_s, u"動物"_s, u"動物"_s, u"animal"_s, u"animal"_s, u"animal"_s, u"Tier"_s, u"동물"_s, u"حيوان"_s),
        term(u"tag.animal.cat"_s, u"猫"_s, u"cat"_s, u"猫"_s, u"貓"_s, u"gato"_s, u"gato"_s, u"chat"_s, u"Katze"_s, u"고양이"_s, u"قطة"_s),
        term(u"tag.animal.dog"_s, u"狗"_s, u"dog"_s, u"犬"_s, u"狗"_s, u"perro"_s, u"cão"_s, u"chien"_s, u"Hund"_s, u"개"_s, u"كلب"_s),
        term(u"tag.animal.bird"_s, u"鸟"_s, u"bird"_s, u"鳥"_s, u"鳥"_s, u"ave"_s, u"pássaro"_s, u"oiseau"_s, u"Vogel"_s, u"새"_s, u"طائر"_s),
        term(u"tag.nature.plant"_s, u"植物"_s, u"plant"_s, u"植物"_s, u"植物"_s, u"planta"_s, u"planta"_s, u"plante"_s, u"Pflanze"_s, u"식물"_s, u"نبات"_s),
        term(u"tag.nature.flower"_s, u"花"_s, u"flower"_s, u"花"_s, u"花"_s, u"flor"_s, u"flor"_s, u"fleur"_s, u"Blume"_s, u"꽃"_s, u"زهرة"_s),
        term(u"tag.nature.tree"_s, u"树"_s, u"tree"_s, u"木"_s, u"樹"_s, u"árbol"_s, u"árvore"_s, u"arbre"_s, u"Baum"_s, u"나무"_s, u"شجرة"_s),
        term(u"tag.nature.leaf"_s, u"叶子"_s, u"leaf"_s, u"葉"_s, u"葉子"_s, u"hoja"_s, u"folha"_s, u"feuille"_s, u"Blatt"_s, u"잎"_s, u"ورقة شجر"_s),
        term(u"tag.nature.nature"_s, u"自然"_s, u"nature"_s, u"自然"_s, u"自然"_s, u"naturaleza"_s, u"natureza"_s, u"nature"_s, u"Natur"_s, u"자연"_s, u"طبيعة"_s),
        term(u"tag.place.indoor"_s, u"室内"_s, u"indoor"_s, u"屋内"_s, u"室內"_s, u"interior"_s, u"interior"_s, u"intérieur"_s, u"Innenraum"_s, u"실내"_s, u"داخلي"_s),
        term(u"tag.place.outdoor"_s, u"户外"_s, u"outdoor"_s, u"屋外"_s, u"戶外"_s, u"exterior"_s, u"exterior"_s, u"extérieur"_s, u"Außen"_s, u"야외"_s, u"خارجي"_s),
        term(u"tag.place.room"_s, u"房间"_s, u"room"_s, u"部屋"_s, u"房間"_s, u"habitación"_s, u"quarto"_s, u"pièce"_s, u"Zimmer"_s, u"방"_s, u"غرفة"_s),
        term(u"tag.place.kitchen"_s, u"厨房"_s, u"kitchen"_s, u"台所"_s, u"廚房"_s, u"cocina"_s, u"cozinha"_s, u"cuisine"_s, u"Küche"_s, u"주방"_s, u"مطبخ"_s),
        term(u"tag.place.restaurant"_s, u"餐厅"_s, u"restaurant"_s, u"レストラン"_s, u"餐廳"_s, u"restaurante"_s, u"restaurante"_s, u"restaurant"_s, u"Restaurant"_s, u"레스토랑"_s, u"مطعم"_s),
        term(u"tag.place.cafe"_s, u"咖啡馆"_s, u"cafe"_s, u"カフェ"_s, u"咖啡館"_s, u"café"_s, u"café"_s, u"café"_s, u"Café"_s, u"카페"_s, u"مقهى"_s),
        term(u"tag.place.store"_s, u"店铺"_s, u"store"_s, u"店"_s, u"店鋪"_s, u"tienda"_s, u"loja"_s, u"magasin"_s, u"Laden"_s, u"가게"_s, u"متجر"_s),
        term(u"tag.place.building"_s, u"建筑"_s, u"building"_s, u"建物"_s, u"建築"_s, u"edificio"_s, u"edifício"_s, u"bâtiment"_s, u"Gebäude"_s, u"건물"_s, u"مبنى"_s),
        term(u"tag.place.street"_s, u"街道"_s, u"street"_s, u"通り"_s, u"街道"_s, u"calle"_s, u"rua"_s, u"rue"_s, u"Straße"_s, u"거리"_s, u"شارع"_s),
        term(u"tag.place.city"_s, u"城市"_s, u"city"_s, u"都市"_s, u"城市"_s, u"ciudad"_s, u"cidade"_s, u"ville"_s, u"Stadt"_s, u"도시"_s, u"مدينة"_s),
        term(u"tag.place.beach"_s, u"海滩"_s, u"beach"_s, u"ビーチ"_s, u"海灘"_s, u"playa"_s, u"praia"_s, u"plage"_s, u"Strand"_s, u"해변"_s, u"شاطئ"_s),
        term(u"tag.place.mountain"_s, u"山"_s, u"mountain"_s, u"山"_s, u"山"_s, u"montaña"_s, u"montanha"_s, u"montagne"_s, u"Berg"_s, u"산"_s, u"جبل"_s),
        term(u"tag.object.table"_s, u"桌子"_s, u"table"_s, u"テーブル"_s, u"桌子"_s, u"mesa"_s, u"mesa"_s, u"table"_s, u"Tisch"_s, u"테이블"_s, u"طاولة"_s),
        term(u"tag.object.chair"_s, u"椅子"_s, u"chair"_s, u"椅子"_s, u"椅子"_s, u"silla"_s, u"cadeira"_s, u"chaise"_s, u"Stuhl"_s, u"의자"_s, u"كرسي"_s),
        term(u"tag.object.furniture"_s, u"家具"_s, u"furniture"_s, u"家具"_s, u"家具"_s, u"mueble"_s, u"móvel"_s, u"meuble"_s, u"Möbel"_s, u"가구"_s, u"أثاث"_s),
        term(u"tag.object.shelf"_s, u"架子"_s, u"shelf"_s, u"棚"_s, u"架子"_s, u"estante"_s, u"prateleira"_s, u"étagère"_s, u"Regal"_s, u"선반"_s, u"رف"_s),
        term(u"tag.object.window"_s, u"窗户"_s, u"window"_s, u"窓"_s, u"窗戶"_s, u"ventana"_s, u"janela"_s, u"fenêtre"_s, u"Fenster"_s, u"창문"_s, u"نافذة"_s),
        term(u"tag.object.door"_s, u"门"_s, u"door"_s, u"ドア"_s, u"門"_s, u"puerta"_s, u"porta"_s, u"porte"_s, u"Tür"_s, u"문"_s, u"باب"_s),
        term(u"tag.object.lamp"_s, u"灯"_s, u"lamp"_s, u"ランプ"_s, u"燈"_s, u"lámpara"_s, u"lâmpada"_s, u"lampe"_s, u"Lampe"_s, u"램프"_s, u"مصباح"_s),
        term(u"tag.object.book"_s, u"书"_s, u"book"_s, u"本"_s, u"書"_s, u"libro"_s, u"livro"_s, u"livre"_s, u"Buch"_s, u"책"_s, u"كتاب"_s),
        term(u"tag.object.paper"_s, u"纸"_s, u"paper"_s, u"紙"_s, u"紙"_s, u"papel"_s, u"papel"_s, u"papier"_s, u"Papier"_s, u"종이"_s, u"ورق"_s),
        term(u"tag.object.packaging"_s, u"包装"_s, u"packaging"_s, u"包装"_s, u"包裝"_s, u"envase"_s, u"embalagem"_s, u"emballage"_s, u"Verpackung"_s, u"포장"_s, u"تغليف"_s),
        term(u"tag.object.sign"_s, u"招牌"_s, u"sign"_s, u"看板"_s, u"招牌"_s, u"letrero"_s, u"placa"_s, u"enseigne"_s, u"Schild"_s, u"간판"_s, u"لافتة"_s),
        term(u"tag.object.wood"_s, u"木质"_s, u"wood"_s, u"木製"_s, u"木質"_s, u"madera"_s, u"madeira"_s, u"bois"_s, u"Holz"_s, u"목재"_s, u"خشب"_s),
        term(u"tag.vehicle.car"_s, u"汽车"_s, u"car"_s, u"車"_s, u"汽車"_s, u"coche"_s, u"carro"_s, u"voiture"_s, u"Auto"_s, u"자동차"_s, u"سيارة"_s),
        term(u"tag.vehicle.vehicle"_s, u"车辆"_s, u"vehicle"_s, u"乗り物"_s, u"車輛"_s, u"vehículo"_s, u"veículo"_s, u"véhicule"_s, u"Fahrzeug"_s, u"차량"_s, u"مركبة"_s),
        term(u"tag.scene.sky"_s, u"天空"_s, u"sky"_s, u"空"_s, u"天空"_s, u"cielo"_s, u"céu"_s, u"ciel"_s, u"Himmel"_s, u"하늘"_s, u"سماء"_s),
        term(u"tag.scene.water"_s, u"水"_s, u"water"_s, u"水"_s, u"水"_s, u"agua"_s, u"água"_s, u"eau"_s, u"Wasser"_s, u"물"_s, u"ماء"_s),
        term(u"tag.scene.night"_s, u"夜晚"_s, u"night"_s, u"夜"_s, u"夜晚"_s, u"noche"_s, u"noite"_s, u"nuit"_s, u"Nacht"_s, u"밤"_s, u"ليل"_s),
        term(u"tag.scene.sunset"_s, u"日落"_s, u"sunset"_s, u"夕日"_s, u"日落"_s, u"atardecer"_s, u"pôr do sol"_s, u"coucher de soleil"_s, u"Sonnenuntergang"_s, u"일몰"_s, u"غروب"_s),
        term(u"tag.scene.landscape"_s, u"风景"_s, u"landscape"_s, u"風景"_s, u"風景"_s, u"paisaje"_s, u"paisagem"_s, u"paysage"_s, u"Landschaft"_s, u"풍경"_s, u"منظر طبيعي"_s),
        term(u"tag.image.photo"_s, u"照片"_s, u"photo"_s, u"写真"_s, u"照片"_s, u"foto"_s, u"foto"_s, u"photo"_s, u"Foto"_s, u"사진"_s, u"صورة"_s),
        term(u"tag.image.screenshot"_s, u"截图"_s, u"screenshot"_s, u"スクリーンショット"_s, u"截圖"_s, u"captura"_s, u"captura"_s, u"capture"_s, u"Screenshot"_s, u"스크린샷"_s, u"لقطة شاشة"_s),
        term(u"tag.image.portrait"_s, u"肖像"_s, u"portrait"_s, u"肖像"_s, u"肖像"_s, u"retrato"_s, u"retrato"_s, u"portrait"_s, u"Porträt"_s, u"초상"_s, u"صورة شخصية"_s),
        term(u"tag.image.still_life"_s, u"静物"_s, u"still life"_s, u"静物"_s, u"靜物"_s, u"bodegón"_s, u"natureza morta"_s, u"nature morte"_s, u"Stillleben"_s, u"정물"_s, u"طبيعة صامتة"_s),
        term(u"tag.art.art"_s, u"艺术"_s, u"art"_s, u"芸術"_s, u"藝術"_s, u"arte"_s, u"arte"_s, u"art"_s, u"Kunst"_s, u"예술"_s, u"فن"_s),
        term(u"tag.art.drawing"_s, u"绘画"_s, u"drawing"_s, u"絵"_s, u"繪畫"_s, u"dibujo"_s, u"desenho"_s, u"dessin"_s, u"Zeichnung"_s, u"그림"_s, u"رسم"_s),
        term(u"tag.fashion.clothing"_s, u"衣服"_s, u"clothing"_s, u"服"_s, u"衣服"_s, u"ropa"_s, u"roupa"_s, u"vêtement"_s, u"Kleidung"_s, u"옷"_s, u"ملابس"_s),
        term(u"tag.fashion.fashion"_s, u"服饰"_s, u"fashion"_s, u"ファッション"_s, u"服飾"_s, u"moda"_s, u"moda"_s, u"mode"_s, u"Mode"_s, u"패션"_s, u"أزياء"_s),
        term(u"tag.tech.electronics"_s, u"电子产品"_s, u"electronics"_s, u"電子機器"_s, u"電子產品"_s, u"electrónica"_s, u"eletrónicos"_s, u"électronique"_s, u"Elektronik"_s, u"전자 제품"_s, u"إلكترونيات"_s),
        term(u"tag.tech.computer"_s, u"电脑"_s, u"computer"_s, u"コンピュータ"_s, u"電腦"_s, u"ordenador"_s, u"computador"_s, u"ordinateur"_s, u"Computer"_s, u"컴퓨터"_s, u"حاسوب"_s),
        term(u"tag.tech.phone"_s, u"手机"_s, u"phone"_s, u"電話"_s, u"手機"_s, u"teléfono"_s, u"telefone"_s, u"téléphone"_s, u"Telefon"_s, u"휴대폰"_s, u"هاتف"_s),
        term(u"tag.document.file"_s, u"文件"_s, u"file"_s, u"ファイル"_s, u"文件"_s, u"archivo"_s, u"ficheiro"_s, u"fichier"_s, u"Datei"_s, u"파일"_s, u"ملف"_s),
        term(u"tag.document.webpage"_s, u"网页"_s, u"webpage"_s, u"ウェブページ"_s, u"網頁"_s, u"página web"_s, u"página web"_s, u"page web"_s, u"Webseite"_s, u"웹페이지"_s, u"صفحة ويب"_s),
        term(u"tag.document.invoice"_s, u"发票"_s, u"invoice"_s, u"請求書"_s, u"發票"_s, u"factura"_s, u"fatura"_s, u"facture"_s, u"Rechnung"_s, u"청구서"_s, u"فاتورة"_s),
        term(u"tag.document.receipt"_s, u"小票"_s, u"receipt"_s, u"レシート"_s, std::nullopt, u"recibo"_s, u"recibo"_s, u"reçu"_s, u"Beleg"_s, u"영수증"_s, u"إيصال"_s),
        term(u"tag.commerce.product"_s, u"商品"_s, u"product"_s, u"商品"_s, std::nullopt, u"producto"_s, u"produto"_s, u"produit"_s, u"Produkt"_s, u"상품"_s, u"منتج"_s),
        term(u"tag.object.cord"_s, u"绳"_s, u"cord"_s, u"紐"_s, u"繩"_s, u"cuerda"_s, u"corda"_s, u"corde"_s, u"Schnur"_s, u"끈"_s, u"حبل"_s),
    };
    // Each row above fills in the six optional languages, so a seed term carries ten aliases: zh,
    // en, ja, zh-Hant, es, pt, fr, de, ko and ar. Two rows, "tag.document.receipt" and
    // "tag.commerce.product", leave out the Traditional form and still reach ten through the
    // fallback in term().
    return terms;
}

// Gives pairs of a word and the canonical id it stands for, covering plurals, near-synonyms and
// narrower words that the seed terms do not list as aliases. Several words may lead to one id:
// "people", "human", "adult", "child", "man" and "woman" all give "tag.person.person", so the
// finer distinction is lost once a word is replaced by its id. As with seed(), the list is built
// on the first call and shared afterwards.
const QList<QPair<QString, QString>>& PlivetLexicon::synonymFolds()
{
    // The second half of each pair has to be an id that seed() defines, and at present each one
    // is. A misspelled id would compile and name a term that the seed does not have. Words in
    // scripts with letter case are written in lower case, and no word occurs twice; a QList would
    // keep a repeated word as a second pair instead of rejecting it. Some entries repeat an alias
    // of their own target, such as "photo", "文件" and "interior", and so state the intended owner
    // of that word explicitly.
    static const QList<QPair<QString, QString>> folds{
        {u"cups"_s, u"tag.vessel.cup"_s},
        {u"people"_s, u"tag.person.person"_s},
        {u"human"_s, u"tag.person.person"_s},
        {u"adult"_s, u"tag.person.person"_s},
        {u"child"_s, u"tag.person.person"_s},
        {u"man"_s, u"tag.person.person"_s},
        {u"woman"_s, u"tag.person.person"_s},
        {u"plants"_s, u"tag.nature.plant"_s},
        {u"foliage"_s, u"tag.nature.plant"_s},
        {u"decorative plant"_s, u"tag.nature.plant"_s},
        {u"interior"_s, u"tag.place.indoor"_s},
        {u"architecture"_s, u"tag.place.building"_s},
        {u"utensil"_s, u"tag.vessel.tableware"_s},
        {u"utensils"_s, u"tag.vessel.tableware"_s},
        {u"light"_s, u"tag.object.lamp"_s},
        {u"wooden"_s, u"tag.object.wood"_s},
        {u"wood processed"_s, u"tag.object.wood"_s},
        {u"processed wood"_s, u"tag.object.wood"_s},
        {u"shelf unit"_s, u"tag.object.shelf"_s},
        {u"screenshot image"_s, u"tag.image.screenshot"_s},
        {u"photo"_s, u"tag.image.photo"_s},
        {u"照片"_s, u"tag.image.photo"_s},
        {u"صورة"_s, u"tag.image.photo"_s},
        {u"文件"_s, u"tag.document.file"_s},
        {u"ملف"_s, u"tag.document.file"_s},
        {u"html"_s, u"tag.document.webpage"_s},
        {u"htm"_s, u"tag.document.webpage"_s},
        {u"webpage"_s, u"tag.document.webpage"_s},
        {u"网页"_s, u"tag.document.webpage"_s},
        {u"صفحة ويب"_s, u"tag.document.webpage"_s},
        {u"portal"_s, u"tag.object.door"_s},
        {u"conveyance"_s, u"tag.vehicle.vehicle"_s},
        {u"cable"_s, u"tag.object.cord"_s},
    };
    return folds;
}
