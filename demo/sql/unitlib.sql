-- The client's settings database of the demo package (date/unitlib.mdb).
-- The setup program writes the first row of IP by column position, 1 to 18.
CREATE TABLE IP (
  id INTEGER PRIMARY KEY,
  serverAddress TEXT NOT NULL DEFAULT '',
  serverPort INTEGER NOT NULL DEFAULT 20080,
  clientPort INTEGER NOT NULL DEFAULT 20010,
  installFolder TEXT NOT NULL DEFAULT '',
  switch01 TEXT NOT NULL DEFAULT 'N',
  switch02 TEXT NOT NULL DEFAULT 'N',
  switch03 TEXT NOT NULL DEFAULT 'N',
  switch04 TEXT NOT NULL DEFAULT 'N',
  switch05 TEXT NOT NULL DEFAULT 'N',
  switch06 TEXT NOT NULL DEFAULT 'N',
  switch07 TEXT NOT NULL DEFAULT 'N',
  switch08 TEXT NOT NULL DEFAULT 'N',
  switch09 TEXT NOT NULL DEFAULT 'N',
  switch10 TEXT NOT NULL DEFAULT 'N',
  switch11 TEXT NOT NULL DEFAULT 'N',
  switch12 TEXT NOT NULL DEFAULT 'N',
  switch13 TEXT NOT NULL DEFAULT 'N',
  alertSound TEXT NOT NULL DEFAULT '',
  lastConnected TEXT
);
