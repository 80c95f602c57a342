INSERT INTO [table] VALUES ('a,b', 'x	y');
INSERT INTO [table] VALUES ('', '');
INSERT INTO [table] VALUES ('Café <&> it''s', '€ 5 ?');
