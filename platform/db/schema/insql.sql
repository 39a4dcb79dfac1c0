-- The InSQL schema for PostgreSQL, run after the family tables. The data
-- functions report their outcome as their integer result:
--   0  stored;
--   1  the time tag text is not a valid MM/DD/YYYY HH:MM:SS time;
--   2  the station, sensor or source is missing (null or empty).
-- Other failures raise an error.

-- A numeric value; the time tag comes as text. A new row keeps
-- IN_ORIG_VALUE as its ORIG_VALUE; the same key again only sets ED_VALUE.
CREATE OR REPLACE FUNCTION QV_INSERT_OR_UPDATE_DATA_ONLY(
    IN_STATION_ID VARCHAR, IN_SENSORNAME VARCHAR, IN_TIME_TAG VARCHAR,
    IN_SOURCE VARCHAR, IN_ORIG_VALUE DOUBLE PRECISION, IN_ED_VALUE DOUBLE PRECISION)
RETURNS INTEGER LANGUAGE plpgsql AS $$
DECLARE
  stamp TIMESTAMP;
BEGIN
  IF coalesce(IN_STATION_ID, '') = '' OR coalesce(IN_SENSORNAME, '') = ''
     OR coalesce(IN_SOURCE, '') = '' THEN
    RETURN 2;
  END IF;
  IF IN_TIME_TAG IS NULL
     OR IN_TIME_TAG !~ '^[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$' THEN
    RETURN 1;
  END IF;
  BEGIN
    stamp := to_timestamp(IN_TIME_TAG, 'MM/DD/YYYY HH24:MI:SS')::TIMESTAMP;
    IF to_char(stamp, 'MM/DD/YYYY HH24:MI:SS') <> IN_TIME_TAG THEN
      RETURN 1;  -- 02/30 rolled over, or an hour of 24
    END IF;
  EXCEPTION WHEN others THEN
    RETURN 1;
  END;
  INSERT INTO QV_DATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ORIG_VALUE, ED_VALUE)
  VALUES (IN_STATION_ID, IN_SENSORNAME, stamp, IN_SOURCE, IN_ORIG_VALUE, IN_ED_VALUE)
  ON CONFLICT (TIME_TAG, SENSORNAME, STATION_ID, SOURCE)
  DO UPDATE SET ED_VALUE = EXCLUDED.ED_VALUE;
  RETURN 0;
END $$;

-- A text value: inserted, or replacing the text of the same key.
CREATE OR REPLACE FUNCTION QV_INS_OR_UPD_TXTDATA_ONLY(
    IN_STATION_ID VARCHAR, IN_SENSORNAME VARCHAR, IN_TIME_TAG TIMESTAMP,
    IN_SOURCE VARCHAR, IN_TEXT_VALUE VARCHAR)
RETURNS INTEGER LANGUAGE plpgsql AS $$
BEGIN
  IF coalesce(IN_STATION_ID, '') = '' OR coalesce(IN_SENSORNAME, '') = ''
     OR coalesce(IN_SOURCE, '') = '' THEN
    RETURN 2;
  END IF;
  IF IN_TIME_TAG IS NULL THEN
    RETURN 1;
  END IF;
  INSERT INTO QV_TXTDATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, TEXT_VALUE)
  VALUES (IN_STATION_ID, IN_SENSORNAME, IN_TIME_TAG, IN_SOURCE, IN_TEXT_VALUE)
  ON CONFLICT (TIME_TAG, SENSORNAME, STATION_ID, SOURCE)
  DO UPDATE SET TEXT_VALUE = EXCLUDED.TEXT_VALUE;
  RETURN 0;
END $$;
