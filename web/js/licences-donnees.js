// Licences des polices et des bibliothèques livrées avec SOLK : la liste des
// polices du sélecteur (celles de /polices/polices.css) et la page « À propos ».
// Les textes des licences sont servis sous /licences/.

export const LICENCES = {
  ofl: { nom: 'SIL Open Font License 1.1', fichier: 'ofl-1.1.txt' },
  apache: { nom: 'Apache License 2.0', fichier: 'apache-2.0.txt' },
};

// Une entrée par famille de la feuille des polices : n (famille), l (licence), c (mention).
export const POLICES = [
  { n: 'Inter', l: 'ofl', c: 'Copyright 2016-2022 The Inter Project Authors' },
];

// Une entrée par bibliothèque que l'exécutable lie : n (nom), l (fichier de
// licence sous /licences/, le fichier copyright du paquet Debian), c (mention), type.
export const BIBLIOTHEQUES = [
  { n: 'Boost (Asio, Beast)', l: 'boost.txt', c: 'Copyright Beman Dawes, Christopher M. Kohlhoff, Vinnie Falco et les auteurs de Boost', type: 'Boost Software License 1.0' },
  { n: 'nlohmann/json', l: 'nlohmann-json.txt', c: 'Copyright 2013-2022 Niels Lohmann', type: 'MIT' },
  { n: 'OpenSSL', l: 'openssl.txt', c: 'Copyright 1995-2020 The OpenSSL Project Authors', type: 'Apache License 2.0' },
  { n: 'ICU', l: 'icu.txt', c: 'Copyright © 1991-2022 Unicode, Inc.', type: 'Unicode / MIT' },
  { n: 'PCRE2', l: 'pcre2.txt', c: 'Copyright 1997-2022 University of Cambridge', type: 'BSD 3-Clause' },
  { n: 'SDL2', l: 'sdl2.txt', c: 'Copyright 1997-2021 Sam Lantinga', type: 'zlib' },
  { n: 'SDL2_mixer', l: 'sdl2-mixer.txt', c: 'Copyright 1997-2022 Sam Lantinga', type: 'zlib' },
  { n: 'libX11', l: 'libx11.txt', c: 'Copyright The X.Org Foundation et autres', type: 'MIT / X11' },
  { n: 'libXtst', l: 'libxtst.txt', c: 'Copyright 1992, 1993, 1995, 1998 The Open Group', type: 'MIT / X11' },
  { n: 'minizip', l: 'minizip.txt', c: 'Copyright (C) 1998-2010 Gilles Vollant, Mathias Svensson', type: 'zlib' },
  { n: 'zlib', l: 'zlib.txt', c: 'Copyright 1995-2013 Jean-loup Gailly et Mark Adler', type: 'zlib' },
];
