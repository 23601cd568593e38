#pragma once
// Tag and attribute names of the schedule document (工程計画情報) and of the lookup files beside the
// program. Every reader and writer of these files names its elements through these constants.
#include <string_view>

namespace kivora {

// How the text of an element or attribute is to be read.
enum class ValueKind {
    Text, // any text; multi-line texts keep line feeds
    Int,  // decimal integer
    Real, // decimal number, written "0.########"
    Bool, // "1" or "0"
    Date, // "YYYYMMDD" when written
    Day,  // day number of the schedule: day 1 is 鏡ブロック/工期自
    Csv,  // one comma-separated line
};

namespace tag {

using Name = std::string_view;

// --- top level ---
inline constexpr Name Root = "ROOT";
inline constexpr Name Cover = "鏡ブロック";
inline constexpr Name Breakdown = "体系ブロック";
inline constexpr Name RestrictionBlock = "制限制約ブロック";
inline constexpr Name SuppressionBlock = "休日ブロック";
inline constexpr Name SettingsBlock = "設定ブロック";
inline constexpr Name UsageBlock = "供用ブロック";
inline constexpr Name ExchangeSuppressionBlock = "抑制期間ブロック";
inline constexpr Name ExchangeClosureBlock = "閉所ブロック";
inline constexpr Name WeatherBlock = "気象ブロック";

// --- 気象ブロック (weather observations) ---
inline constexpr Name WeatherRow = "気象";
inline constexpr Name AttrWeatherDate = "日付";
inline constexpr Name AttrWeatherTime = "時刻";

// --- 鏡ブロック (cover) ---
inline constexpr Name FileName = "ファイル名";
inline constexpr Name AttrFormat = "形式";   // on ファイル名: format version of the writer
inline constexpr Name AttrExchange = "属性"; // on ファイル名: marks an exchange file
inline constexpr Name ContractNumber = "工事番号";
inline constexpr Name ContractName = "工事名";
inline constexpr Name SiteLocation = "工事地名";
inline constexpr Name BusinessCategory = "事業区分";
inline constexpr Name ConstructionCategory = "工事区分";
inline constexpr Name PeriodFrom = "工期自";
inline constexpr Name PeriodTo = "工期至";
inline constexpr Name PeriodDays = "日数";
inline constexpr Name DirectCost = "直接工事費";
inline constexpr Name Bureau = "整備局";
inline constexpr Name Code = "コード";
inline constexpr Name ItemName = "名称"; // 整備局, 対象工事区分
inline constexpr Name StartDate = "開始日";
inline constexpr Name RainRate = "雨休率";
inline constexpr Name TargetType = "対象工事区分";
inline constexpr Name TypeA = "A";
inline constexpr Name TypeB = "b";
inline constexpr Name Preparation = "準備";
inline constexpr Name ClearingUp = "後片付";
inline constexpr Name ChangeCount = "変更回数";
inline constexpr Name History = "工程履歴"; // in the cover: a history entry; in a line: a variant
inline constexpr Name Conditions = "工期設定条件";

// Attributes of 工期自, 工期至, 日数, 直接工事費 and of a line's 数量 holding other variants' values.
inline constexpr Name AttrInitial = "当初";
inline constexpr Name AttrPrevious = "前回";
inline constexpr Name AttrImplementation = "実施";
inline constexpr Name AttrActual = "実績";

// History entry children (鏡ブロック/工程履歴).
inline constexpr Name AttrNumber = "番号";
inline constexpr Name HistoryStart = "開始日";
inline constexpr Name HistoryEnd = "終了日";
inline constexpr Name HistoryRemark = "備考";
inline constexpr Name PeriodCount = "期間数";

// --- 体系ブロック (breakdown lines) ---
inline constexpr Name Line = "体系";
inline constexpr Name Level = "レベル";
inline constexpr Name Number = "番号";
inline constexpr Name LineName = "名称";
inline constexpr Name Grade = "規格";
inline constexpr Name Unit = "単位";
inline constexpr Name Quantity = "数量";
inline constexpr Name AttrRoundKind = "区";
inline constexpr Name AttrRoundDigits = "桁";
inline constexpr Name UnitQuantity = "単位数量";
inline constexpr Name Category = "区分";
inline constexpr Name AttrSiteGroup = "施工個所";
inline constexpr Name BreakdownCode = "体系コード";
inline constexpr Name AttrChangeFlag = "変更フラグ";
inline constexpr Name ExchangeNumber = "工期設定番号";
inline constexpr Name DailyReportNumber = "日報管理番号";
inline constexpr Name WorkDays = "施工日数";
inline constexpr Name DailyOutput = "日当り施工量";
inline constexpr Name WorkCondition = "施工条件";
inline constexpr Name ElementCode = "コード";
inline constexpr Name BranchNumber = "枝番";
inline constexpr Name OutputSince = "歩掛適用年月";
inline constexpr Name Condition = "J条件";
inline constexpr Name Question = "設問";
inline constexpr Name Reply = "回答";
inline constexpr Name DailyReport = "日報情報";

// Variant elements of a level-4 line.
inline constexpr Name VariantHistory = "工程履歴";
inline constexpr Name VariantInitial = "工程当初";
inline constexpr Name VariantPrevious = "工程前回";
inline constexpr Name VariantImplementation = "工程実施";
inline constexpr Name VariantActual = "工程実績";

// Content of a variant element.
inline constexpr Name Amount = "金額";
inline constexpr Name DailyWork = "日当り作業量";
inline constexpr Name AttrStandard = "V";
inline constexpr Name StandardDays = "標準作業日数";
inline constexpr Name RainDays = "雨休";
inline constexpr Name AttrRainRate = "雨休率";
inline constexpr Name AttrClosure = "閉所";
inline constexpr Name AttrWeather = "気象";
inline constexpr Name RemainingDays = "設定残日数";
inline constexpr Name LineRate = "雨休率";
inline constexpr Name SuppressionOn = "休日";
inline constexpr Name Usage1 = "供用1";
inline constexpr Name Usage2 = "供用2";
inline constexpr Name Usage3 = "供用3";
inline constexpr Name Remarks = "摘要";
inline constexpr Name Period = "期間";
inline constexpr Name RainRateDays = "雨休率考慮日数"; // dropped by the 2018.00 upgrade
inline constexpr Name LegacyUsage = "供用";            // period child of documents before 2018.00

// Content of a 期間 element.
inline constexpr Name AttrPriority = "優先";
inline constexpr Name Start = "開始";
inline constexpr Name AttrUnplaced = "X";
inline constexpr Name Days = "日数";
inline constexpr Name Added = "加算";
inline constexpr Name Crews = "班数";
inline constexpr Name Critical = "クリ";
inline constexpr Name Correction = "日補";
inline constexpr Name AttrRainMark = "N";
inline constexpr Name Other = "他";
inline constexpr Name End = "終了";
inline constexpr Name PeriodQuantity = "数量";
inline constexpr Name LinkPoint = "接続点";
inline constexpr Name LinkDays = "接続日";
inline constexpr Name Predecessor = "接続";
inline constexpr Name Successor = "接続子";
inline constexpr Name AllSettings = "全設定";
inline constexpr Name Restriction = "制限制約";
inline constexpr Name Suppression = "休日";

// --- 設定ブロック ---
inline constexpr Name BasicSettings = "基本設定";
inline constexpr Name DayDisplay = "日数表示";
inline constexpr Name ColourSettings = "色設定";
inline constexpr Name TextColour = "文字";
inline constexpr Name BarColour = "工程線";
inline constexpr Name UpperRow = "上段";
inline constexpr Name LowerRow = "下段";

// --- 供用ブロック ---
inline constexpr Name UsageItem = "供用";
inline constexpr Name UsageName = "項目";
inline constexpr Name UsageGrade = "規格";
inline constexpr Name UsageRent = "賃料";
inline constexpr Name UsageRemark = "備考";

// --- lookup files ---
inline constexpr Name TypeRow = "工事区分"; // "工事区分Ab.dat"
inline constexpr Name BureauRow = "整備局"; // "整備局コード.dat"

} // namespace tag

// Names of the 準備工 and 後片付け工 chains that open and close every imported breakdown.
inline constexpr std::string_view kPreparationLineName = "準備工";
inline constexpr std::string_view kClearingUpLineName = "後片付け工";

// File names beside the program.
inline constexpr std::string_view kConstructionTypeFile = "工事区分Ab.dat";
inline constexpr std::string_view kRegionalBureauFile = "整備局コード.dat";

} // namespace kivora
