-- The daily-output database "SekouNichi.db", built from this text when Kivora is built
-- (kivora-cli db create SekouNichi.db --sql SekouNichi.sql).
--
-- The rows below are EXAMPLES for the codes of the sample document, not published labour
-- productivities: every row says so in cBikou. Replace the file with the office's own database
-- (kivora-cli db import-mdb SekouNichi.mdb -o SekouNichi.db) before relying on its values.
--
-- cBugaCd: labour-productivity code; cSymd/cEymd: valid from/to ("YYYYMMDD"); vJyoken: condition
-- over the answers of the code's questions (empty: always); dSagyouRyou: daily work amount.
CREATE TABLE tNichiSagyou (
  cBugaCd TEXT NOT NULL,
  cSymd TEXT NOT NULL,
  cEymd TEXT NOT NULL,
  vJyoken TEXT NOT NULL DEFAULT '',
  dSagyouRyou REAL,
  cNymd TEXT,
  cYymd TEXT,
  cBikou TEXT
);
CREATE INDEX tNichiSagyou_lookup ON tNichiSagyou (cBugaCd, cSymd, vJyoken);

INSERT INTO tNichiSagyou VALUES ('KA110010', '20190401', '20230331', '土質=="土砂"', 200, '20190401', '20190401', '例示データ（実際の歩掛ではありません）');
INSERT INTO tNichiSagyou VALUES ('KA110010', '20230401', '99991231', '土質=="土砂"', 220, '20230401', '20230401', '例示データ（実際の歩掛ではありません）');
INSERT INTO tNichiSagyou VALUES ('KA110010', '20230401', '99991231', '土質=="軟岩"', 120, '20230401', '20230401', '例示データ（実際の歩掛ではありません）');
INSERT INTO tNichiSagyou VALUES ('KC210020', '20230401', '99991231', '', 45, '20230401', '20230401', '例示データ（実際の歩掛ではありません）');
