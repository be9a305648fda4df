-- The server's settings database of the demo package (date/serverfile.mdb).
-- The setup program writes the first row of userID, username and unitName by column position.

-- The server's own station.
CREATE TABLE userID (
  id INTEGER PRIMARY KEY,
  unitName TEXT NOT NULL DEFAULT '',
  messagePort INTEGER NOT NULL DEFAULT 20080,
  filePort INTEGER NOT NULL DEFAULT 30050,
  address1 TEXT NOT NULL DEFAULT '',
  address2 TEXT NOT NULL DEFAULT '',
  address3 TEXT NOT NULL DEFAULT '',
  address4 TEXT NOT NULL DEFAULT '',
  hardwareAddress TEXT NOT NULL DEFAULT '00:00:00:00:00:00',
  remark TEXT NOT NULL DEFAULT '-'
);

-- The accounts; the setup program makes the first one the system administrator's.
CREATE TABLE username (
  id INTEGER PRIMARY KEY,
  userName TEXT NOT NULL DEFAULT '',
  unitName TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL DEFAULT '',
  department TEXT NOT NULL DEFAULT '--',
  flag5 TEXT NOT NULL DEFAULT 'F',
  password TEXT NOT NULL DEFAULT '',
  flag7 TEXT NOT NULL DEFAULT 'Y',
  flag8 TEXT NOT NULL DEFAULT 'N',
  level TEXT NOT NULL DEFAULT '2',
  rights10 TEXT NOT NULL DEFAULT 'ABCDE',
  rights11 TEXT NOT NULL DEFAULT 'ABCDE',
  flag12 TEXT NOT NULL DEFAULT 'Y',
  flag13 TEXT NOT NULL DEFAULT 'Y',
  lastLogin TEXT
);

-- The using organisation.
CREATE TABLE unitName (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT ''
);
