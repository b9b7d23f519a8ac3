{ Writes format_corpus.tsv: FormatDateTime and FormatFloat of every format
  and value below, under fixed settings (day-month-year, "/" and ":", "."
  decimal point, "," thousands, English names). Run once with Free Pascal:
    fpc -v0 format_corpus.pas && ./format_corpus > format_corpus.tsv
  Each line: D or F, the format, the value's text, the result. }
{$mode objfpc}{$H+}
program format_corpus;
uses sysutils;

const
  DateFormats: array[0..37] of string = (
    'd', 'dd', 'ddd', 'dddd', 'ddddd', 'dddddd', 'd/m/yy', 'dd/mm/yyyy', 'm', 'mm', 'mmm', 'mmmm',
    'yy', 'yyyy', 'h', 'hh', 'n', 'nn', 's', 'ss', 'z', 'zzz', 'hh:nn:ss.zzz', 'h:m', 'hh:mm:ss',
    'h:mm am/pm', 'hh:nn a/p', 'h AM/PM', 'h A/P', 'c', 't', 'tt', 'yyyy-mm-dd"T"hh:nn:ss',
    '"quoted" d', '''single'' m', 'mmmm d, yyyy', 'dddd dd mmmm', 'ddd d mmm h:nn');
  DateValues: array[0..7] of string = (
    '0', '36526', '36527.7536458333', '45000.5', '46370.25', '1.999988426', '2958465.5', '-1.25');
  FloatFormats: array[0..29] of string = (
    '0', '0.00', '#.##', '#,##0.00', '#,##0', '000.000', '#', '0.0#', '##0.0##', '0.###',
    '0.00E+00', '0.0E-0', '#.##e+0', '00.0E+000', '0.000e-00', '0;(0)', '0.00;-0.00;"zero"',
    '#,##0.00;(#,##0.00);"-"', '"$"#,##0.00', '0 "units"', '00-00', '0%', '#,#', '0.0;;"z"',
    ';-0', '0;-0;', '#,##0.000', '0.0000000000', '0,000', '''x''0.0');
  FloatValues: array[0..13] of string = (
    '0', '3', '-3', '0.5', '-0.5', '1234.5', '-1234.567', '1234567.891', '0.00012', '999.5',
    '2.675', '0.04', '12345678', '-0.004');

var
  i, j: integer;
  fs: TFormatSettings;
begin
  fs := DefaultFormatSettings;
  fs.DecimalSeparator := '.';
  fs.ThousandSeparator := ',';
  fs.DateSeparator := '/';
  fs.TimeSeparator := ':';
  fs.ShortDateFormat := 'dd/mm/yyyy';
  fs.LongDateFormat := 'dd mmmm yyyy';
  fs.ShortTimeFormat := 'hh:nn';
  fs.LongTimeFormat := 'hh:nn:ss';
  fs.TimeAMString := 'AM';
  fs.TimePMString := 'PM';
  for i := low(DateFormats) to high(DateFormats) do
    for j := low(DateValues) to high(DateValues) do
      writeln('D'#9, DateFormats[i], #9, DateValues[j], #9,
              FormatDateTime(DateFormats[i], StrToFloat(DateValues[j], fs), fs));
  for i := low(FloatFormats) to high(FloatFormats) do
    for j := low(FloatValues) to high(FloatValues) do
      writeln('F'#9, FloatFormats[i], #9, FloatValues[j], #9,
              FormatFloat(FloatFormats[i], StrToFloat(FloatValues[j], fs), fs));
end.
