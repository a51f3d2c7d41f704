// Licences des polices et des bibliothèques livrées avec SOLK : la liste des
// polices du sélecteur (celles de /polices/polices.css) et la page « À propos ».
// Les textes des licences sont servis sous /licences/.

export const LICENCES = {
  ofl: { nom: 'SIL Open Font License 1.1', fichier: 'ofl-1.1.txt' },
  apache: { nom: 'Apache License 2.0', fichier: 'apache-2.0.txt' },
};

// Une entrée par famille de la feuille des polices : n (famille), l (licence), c (mention).
export const POLICES = [
  { n: 'Inter', l: 'ofl', c: 'Copyright (c) 2016 The Inter Project Authors (https://github.com/rsms/inter)' },
];

// Une entrée par bibliothèque du programme : n (nom), l (fichier de licence), c (mention), type.
export const BIBLIOTHEQUES = [];
