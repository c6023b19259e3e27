#include "CountryFlags.h"
#include "Utils/station/FndCall.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

namespace {

struct TEntityFlag {
    int AdifCode;
    const char* Flag;
};

// Each current DXCC entity with a flag of its own or of the country it
// belongs to, by ADIF code.
const TEntityFlag kEntityFlags[] = {
    {1, "ca"},  // VE Canada
    {3, "af"},  // YA Afghanistan
    {4, "mu"},  // 3B6 Agalega & St. Brandon
    {5, "ax"},  // OH0 Aland Islands
    {6, "us"},  // KL Alaska
    {7, "al"},  // ZA Albania
    {9, "as"},  // KH8 American Samoa
    {10, "tf"},  // FT/Z Amsterdam & St. Paul Is.
    {11, "in"},  // VU4 Andaman & Nicobar Is.
    {12, "ai"},  // VP2E Anguilla
    {14, "am"},  // EK Armenia
    {15, "ru"},  // UA9 Asiatic Russia
    {16, "nz"},  // ZL9 N.Z. Subantarctic Is.
    {17, "ve"},  // YV0 Aves Island
    {18, "az"},  // 4J Azerbaijan
    {20, "um"},  // KH1 Baker & Howland Islands
    {21, "es"},  // EA6 Balearic Islands
    {22, "pw"},  // T8 Palau
    {24, "bv"},  // 3Y/B Bouvet
    {27, "by"},  // EU Belarus
    {29, "es"},  // EA8 Canary Islands
    {31, "ki"},  // T31 Central Kiribati
    {32, "es"},  // EA9 Ceuta & Melilla
    {33, "io"},  // VQ9 Chagos Islands
    {34, "nz"},  // ZL7 Chatham Islands
    {35, "cx"},  // VK9X Christmas Island
    {36, "fr"},  // FO/C Clipperton Island
    {37, "cr"},  // TI9 Cocos Island
    {38, "cc"},  // VK9C Cocos (Keeling) Islands
    {40, "gr"},  // SV9 Crete
    {41, "tf"},  // FT/W Crozet Island
    {43, "pr"},  // KP5 Desecheo Island
    {45, "gr"},  // SV5 Dodecanese
    {46, "my"},  // 9M6 East Malaysia
    {47, "cl"},  // CE0Y Easter Island
    {48, "ki"},  // T32 Eastern Kiribati
    {49, "gq"},  // 3C Equatorial Guinea
    {50, "mx"},  // XE Mexico
    {51, "er"},  // E3 Eritrea
    {52, "ee"},  // ES Estonia
    {53, "et"},  // ET Ethiopia
    {54, "ru"},  // UA European Russia
    {56, "br"},  // PY0F Fernando de Noronha
    {60, "bs"},  // C6 Bahamas
    {61, "ru"},  // R1FJ Franz Josef Land
    {62, "bb"},  // 8P Barbados
    {63, "gf"},  // FY French Guiana
    {64, "bm"},  // VP9 Bermuda
    {65, "vg"},  // VP2V British Virgin Islands
    {66, "bz"},  // V3 Belize
    {69, "ky"},  // ZF Cayman Islands
    {70, "cu"},  // CM Cuba
    {71, "ec"},  // HC8 Galapagos Islands
    {72, "do"},  // HI Dominican Republic
    {74, "sv"},  // YS El Salvador
    {75, "ge"},  // 4L Georgia
    {76, "gt"},  // TG Guatemala
    {77, "gd"},  // J3 Grenada
    {78, "ht"},  // HH Haiti
    {79, "gp"},  // FG Guadeloupe
    {80, "hn"},  // HR Honduras
    {82, "jm"},  // 6Y Jamaica
    {84, "mq"},  // FM Martinique
    {86, "ni"},  // YN Nicaragua
    {88, "pa"},  // HP Panama
    {89, "tc"},  // VP5 Turks & Caicos Islands
    {90, "tt"},  // 9Y Trinidad & Tobago
    {91, "aw"},  // P4 Aruba
    {94, "ag"},  // V2 Antigua & Barbuda
    {95, "dm"},  // J7 Dominica
    {96, "ms"},  // VP2M Montserrat
    {97, "lc"},  // J6 St. Lucia
    {98, "vc"},  // J8 St. Vincent
    {99, "tf"},  // FT/G Glorioso Islands
    {100, "ar"},  // LU Argentina
    {103, "gu"},  // KH2 Guam
    {104, "bo"},  // CP Bolivia
    {105, "us"},  // KG4 Guantanamo Bay
    {106, "gb"},  // GU Guernsey
    {107, "gn"},  // 3X Guinea
    {108, "br"},  // PY Brazil
    {109, "gw"},  // J5 Guinea-Bissau
    {110, "us"},  // KH6 Hawaii
    {111, "hm"},  // VK0H Heard Island
    {112, "cl"},  // CE Chile
    {114, "gb"},  // GD Isle of Man
    {116, "co"},  // HK Colombia
    {118, "sj"},  // JX Jan Mayen
    {120, "ec"},  // HC Ecuador
    {122, "gb"},  // GJ Jersey
    {123, "um"},  // KH3 Johnston Island
    {124, "tf"},  // FT/J Juan de Nova & Europa
    {125, "cl"},  // CE0Z Juan Fernandez Islands
    {126, "ru"},  // UA2 Kaliningrad
    {129, "gy"},  // 8R Guyana
    {130, "kz"},  // UN Kazakhstan
    {131, "tf"},  // FT/X Kerguelen Islands
    {132, "py"},  // ZP Paraguay
    {133, "nz"},  // ZL8 Kermadec Islands
    {135, "kg"},  // EX Kyrgyzstan
    {136, "pe"},  // OA Peru
    {137, "kr"},  // HL Republic of Korea
    {138, "us"},  // KH7K Kure Island
    {140, "sr"},  // PZ Suriname
    {141, "fk"},  // VP8 Falkland Islands
    {142, "in"},  // VU7 Lakshadweep Islands
    {143, "la"},  // XW Laos
    {144, "uy"},  // CX Uruguay
    {145, "lv"},  // YL Latvia
    {146, "lt"},  // LY Lithuania
    {147, "au"},  // VK9L Lord Howe Island
    {148, "ve"},  // YV Venezuela
    {149, "pt"},  // CU Azores
    {150, "au"},  // VK Australia
    {152, "mo"},  // XX9 Macao
    {153, "au"},  // VK0M Macquarie Island
    {157, "nr"},  // C2 Nauru
    {158, "vu"},  // YJ Vanuatu
    {159, "mv"},  // 8Q Maldives
    {160, "to"},  // A3 Tonga
    {161, "co"},  // HK0/M Malpelo Island
    {162, "nc"},  // FK New Caledonia
    {163, "pg"},  // P2 Papua New Guinea
    {165, "mu"},  // 3B8 Mauritius
    {166, "mp"},  // KH0 Mariana Islands
    {167, "fi"},  // OJ0 Market Reef
    {168, "mh"},  // V7 Marshall Islands
    {169, "yt"},  // FH Mayotte
    {170, "nz"},  // ZL New Zealand
    {171, "au"},  // VK9M Mellish Reef
    {172, "pn"},  // VP6 Pitcairn Island
    {173, "fm"},  // V6 Micronesia
    {174, "um"},  // KH4 Midway Island
    {175, "pf"},  // FO French Polynesia
    {176, "fj"},  // 3D2 Fiji
    {177, "jp"},  // JD/M Minami Torishima
    {179, "md"},  // ER Moldova
    {180, "gr"},  // SV/A Mount Athos
    {181, "mz"},  // C9 Mozambique
    {182, "um"},  // KP1 Navassa Island
    {185, "sb"},  // H4 Solomon Islands
    {187, "ne"},  // 5U Niger
    {188, "nu"},  // E6 Niue
    {189, "nf"},  // VK9N Norfolk Island
    {190, "ws"},  // 5W Samoa
    {191, "ck"},  // E5/N North Cook Islands
    {192, "jp"},  // JD/O Ogasawara
    {195, "gq"},  // 3C0 Annobon Island
    {197, "um"},  // KH5 Palmyra & Jarvis Islands
    {201, "za"},  // ZS8 Pr. Edward & Marion Is.
    {202, "pr"},  // KP4 Puerto Rico
    {203, "ad"},  // C3 Andorra
    {204, "mx"},  // XF4 Revillagigedo
    {205, "sh"},  // ZD8 Ascension Island
    {206, "at"},  // OE Austria
    {207, "mu"},  // 3B9 Rodriguez Island
    {209, "be"},  // ON Belgium
    {211, "ca"},  // CY0 Sable Island
    {212, "bg"},  // LZ Bulgaria
    {213, "fr"},  // FS St. Martin
    {214, "fr"},  // TK Corsica
    {215, "cy"},  // 5B Cyprus
    {216, "co"},  // HK0/A San Andres & Providencia
    {217, "cl"},  // CE0X San Felix & San Ambrosio
    {219, "st"},  // S9 Sao Tome & Principe
    {221, "dk"},  // OZ Denmark
    {222, "fo"},  // OY Faroe Islands
    {223, "england"},  // G England
    {224, "fi"},  // OH Finland
    {225, "it"},  // IS Sardinia
    {227, "fr"},  // F France
    {230, "de"},  // DL Fed. Rep. of Germany
    {232, "so"},  // T5 Somalia
    {233, "gi"},  // ZB Gibraltar
    {234, "ck"},  // E5/S South Cook Islands
    {235, "gs"},  // VP8/G South Georgia Island
    {236, "gr"},  // SV Greece
    {237, "gl"},  // OX Greenland
    {239, "hu"},  // HA Hungary
    {240, "gs"},  // VP8/S South Sandwich Islands
    {242, "is"},  // TF Iceland
    {245, "ie"},  // EI Ireland
    {248, "it"},  // I Italy
    {249, "kn"},  // V4 St. Kitts & Nevis
    {250, "sh"},  // ZD7 St. Helena
    {251, "li"},  // HB0 Liechtenstein
    {252, "ca"},  // CY9 St. Paul Island
    {253, "br"},  // PY0S St. Peter & St. Paul
    {254, "lu"},  // LX Luxembourg
    {256, "pt"},  // CT3 Madeira Islands
    {257, "mt"},  // 9H Malta
    {259, "sj"},  // JW Svalbard
    {260, "mc"},  // 3A Monaco
    {262, "tj"},  // EY Tajikistan
    {263, "nl"},  // PA Netherlands
    {265, "gb"},  // GI Northern Ireland
    {266, "no"},  // LA Norway
    {269, "pl"},  // SP Poland
    {270, "tk"},  // ZK3 Tokelau Islands
    {272, "pt"},  // CT Portugal
    {273, "br"},  // PY0T Trindade & Martim Vaz
    {274, "sh"},  // ZD9 Tristan da Cunha & Gough Islands
    {275, "ro"},  // YO Romania
    {276, "tf"},  // FT/T Tromelin Island
    {277, "pm"},  // FP St. Pierre & Miquelon
    {278, "sm"},  // T7 San Marino
    {279, "scotland"},  // GM Scotland
    {280, "tm"},  // EZ Turkmenistan
    {281, "es"},  // EA Spain
    {282, "tv"},  // T2 Tuvalu
    {283, "gb"},  // ZC4 UK Base Areas on Cyprus
    {284, "se"},  // SM Sweden
    {285, "vi"},  // KP2 US Virgin Islands
    {286, "ug"},  // 5X Uganda
    {287, "ch"},  // HB Switzerland
    {288, "ua"},  // UR Ukraine
    {291, "us"},  // K United States
    {292, "uz"},  // UK Uzbekistan
    {293, "vn"},  // 3W Vietnam
    {294, "wales"},  // GW Wales
    {295, "va"},  // HV Vatican City
    {296, "rs"},  // YU Serbia
    {297, "um"},  // KH9 Wake Island
    {298, "wf"},  // FW Wallis & Futuna Islands
    {299, "my"},  // 9M2 West Malaysia
    {301, "ki"},  // T30 Western Kiribati
    {302, "eh"},  // S0 Western Sahara
    {303, "au"},  // VK9W Willis Island
    {304, "bh"},  // A9 Bahrain
    {305, "bd"},  // S2 Bangladesh
    {306, "bt"},  // A5 Bhutan
    {308, "cr"},  // TI Costa Rica
    {309, "mm"},  // XZ Myanmar
    {312, "kh"},  // XU Cambodia
    {315, "lk"},  // 4S Sri Lanka
    {318, "cn"},  // BY China
    {321, "hk"},  // VR Hong Kong
    {324, "in"},  // VU India
    {327, "id"},  // YB Indonesia
    {330, "ir"},  // EP Iran
    {333, "iq"},  // YI Iraq
    {336, "il"},  // 4X Israel
    {339, "jp"},  // JA Japan
    {342, "jo"},  // JY Jordan
    {344, "kp"},  // P5 DPR of Korea
    {345, "bn"},  // V8 Brunei Darussalam
    {348, "kw"},  // 9K Kuwait
    {354, "lb"},  // OD Lebanon
    {363, "mn"},  // JT Mongolia
    {369, "np"},  // 9N Nepal
    {370, "om"},  // A4 Oman
    {372, "pk"},  // AP Pakistan
    {375, "ph"},  // DU Philippines
    {376, "qa"},  // A7 Qatar
    {378, "sa"},  // HZ Saudi Arabia
    {379, "sc"},  // S7 Seychelles
    {381, "sg"},  // 9V Singapore
    {382, "dj"},  // J2 Djibouti
    {384, "sy"},  // YK Syria
    {386, "tw"},  // BV Taiwan
    {387, "th"},  // HS Thailand
    {390, "tr"},  // TA Asiatic Turkey
    {391, "ae"},  // A6 United Arab Emirates
    {400, "dz"},  // 7X Algeria
    {401, "ao"},  // D2 Angola
    {402, "bw"},  // A2 Botswana
    {404, "bi"},  // 9U Burundi
    {406, "cm"},  // TJ Cameroon
    {408, "cf"},  // TL Central African Republic
    {409, "cv"},  // D4 Cape Verde
    {410, "td"},  // TT Chad
    {411, "km"},  // D6 Comoros
    {412, "cg"},  // TN Republic of the Congo
    {414, "cd"},  // 9Q Dem. Rep. of the Congo
    {416, "bj"},  // TY Benin
    {420, "ga"},  // TR Gabon
    {422, "gm"},  // C5 The Gambia
    {424, "gh"},  // 9G Ghana
    {428, "ci"},  // TU Cote d'Ivoire
    {430, "ke"},  // 5Z Kenya
    {432, "ls"},  // 7P Lesotho
    {434, "lr"},  // EL Liberia
    {436, "ly"},  // 5A Libya
    {438, "mg"},  // 5R Madagascar
    {440, "mw"},  // 7Q Malawi
    {442, "ml"},  // TZ Mali
    {444, "mr"},  // 5T Mauritania
    {446, "ma"},  // CN Morocco
    {450, "ng"},  // 5N Nigeria
    {452, "zw"},  // Z2 Zimbabwe
    {453, "re"},  // FR Reunion Island
    {454, "rw"},  // 9X Rwanda
    {456, "sn"},  // 6W Senegal
    {458, "sl"},  // 9L Sierra Leone
    {460, "fj"},  // 3D2/R Rotuma Island
    {462, "za"},  // ZS South Africa
    {464, "na"},  // V5 Namibia
    {466, "sd"},  // ST Sudan
    {468, "sz"},  // 3DA Kingdom of Eswatini
    {470, "tz"},  // 5H Tanzania
    {474, "tn"},  // 3V Tunisia
    {478, "eg"},  // SU Egypt
    {480, "bf"},  // XT Burkina Faso
    {482, "zm"},  // 9J Zambia
    {483, "tg"},  // 5V Togo
    {489, "fj"},  // 3D2/C Conway Reef
    {490, "ki"},  // T33 Banaba Island
    {492, "ye"},  // 7O Yemen
    {497, "hr"},  // 9A Croatia
    {499, "si"},  // S5 Slovenia
    {501, "ba"},  // E7 Bosnia-Herzegovina
    {502, "mk"},  // Z3 North Macedonia
    {503, "cz"},  // OK Czech Republic
    {504, "sk"},  // OM Slovak Republic
    {505, "tw"},  // BV9P Pratas Island
    {507, "sb"},  // H40 Temotu Province
    {508, "pf"},  // FO/A Austral Islands
    {509, "pf"},  // FO/M Marquesas Islands
    {510, "ps"},  // E4 Palestine
    {511, "tl"},  // 4W Timor - Leste
    {512, "nc"},  // FK/C Chesterfield Islands
    {513, "pn"},  // VP6/D Ducie Island
    {514, "me"},  // 4O Montenegro
    {515, "as"},  // KH8/S Swains Island
    {516, "fr"},  // FJ St. Barthelemy
    {517, "nl"},  // PJ2 Curacao
    {518, "nl"},  // PJ7 Sint Maarten
    {519, "nl"},  // PJ5 Saba & St. Eustatius
    {520, "nl"},  // PJ4 Bonaire
};

}  // namespace

QString FlagCodeOfEntity(int adifCode)
{
    const auto* end = std::end(kEntityFlags);
    const auto* found = std::lower_bound(std::begin(kEntityFlags), end, adifCode,
                                         [](const TEntityFlag& e, int code) { return e.AdifCode < code; });
    return found != end && found->AdifCode == adifCode ? QString::fromLatin1(found->Flag) : QString();
}

QString TCountryFlags::DefaultFolder() { return QStringLiteral("/usr/share/flags/countries/16x11"); }

TCountryFlags::TCountryFlags(QString folder) : FFolder(std::move(folder)) {}

bool TCountryFlags::Available() const { return QFileInfo(FFolder).isDir(); }

const QImage& TCountryFlags::FlagOfEntity(int adifCode) const
{
    auto it = FByEntity.find(adifCode);
    if (it == FByEntity.end()) {
        const QString code = FlagCodeOfEntity(adifCode);
        QImage image;
        if (!code.isEmpty())
            image.load(QDir(FFolder).filePath(code + QStringLiteral(".png")));
        it = FByEntity.insert(adifCode, image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32));
    }
    return *it;
}

const QImage& TCountryFlags::FlagOfMainPrefix(const QString& mainPrefix) const
{
    auto it = FEntityOfPrefix.find(mainPrefix);
    if (it == FEntityOfPrefix.end()) {
        TCountryData data;
        GetCountryDataByMainPrefix(mainPrefix, data);
        // An unknown prefix is not remembered: the country tables may load later.
        if (data.MainPref.isEmpty()) {
            static const QImage none;
            return none;
        }
        it = FEntityOfPrefix.insert(mainPrefix, data.ADIFCode);
    }
    return FlagOfEntity(*it);
}

TCountryFlags& CountryFlags()
{
    static TCountryFlags flags;
    return flags;
}
