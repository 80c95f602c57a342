INSERT INTO [table] VALUES ('a,b', 'x	y')
INSERT INTO [table] VALUES ('', '')
INSERT INTO [table] VALUES ('Café <&> its', '€ 5 ?')
