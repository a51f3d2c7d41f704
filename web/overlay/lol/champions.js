// Champions de League of Legends proposés par le nexus : identifiant (celui
// des noms de fichiers du jeu, aussi celui du portrait dessiné par nous,
// overlay/lol/champions/<id>.png) et nom français. Notre propre liste.

const LISTE = [
  ['Aatrox'], ['Ahri'], ['Akali'], ['Akshan'], ['Alistar'], ['Ambessa'], ['Amumu'], ['Anivia'], ['Annie'], ['Aphelios'],
  ['Ashe'], ['AurelionSol', 'Aurelion Sol'], ['Aurora'], ['Azir'], ['Bard'], ['Belveth', 'Bel’Veth'], ['Blitzcrank'],
  ['Brand'], ['Braum'], ['Briar'], ['Caitlyn'], ['Camille'], ['Cassiopeia'], ['Chogath', 'Cho’Gath'], ['Corki'],
  ['Darius'], ['Diana'], ['Draven'], ['DrMundo', 'Dr. Mundo'], ['Ekko'], ['Elise'], ['Evelynn'], ['Ezreal'],
  ['Fiddlesticks'], ['Fiora'], ['Fizz'], ['Galio'], ['Gangplank'], ['Garen'], ['Gnar'], ['Gragas'], ['Graves'], ['Gwen'],
  ['Hecarim'], ['Heimerdinger'], ['Hwei'], ['Illaoi'], ['Irelia'], ['Ivern'], ['Janna'], ['JarvanIV', 'Jarvan IV'],
  ['Jax'], ['Jayce'], ['Jhin'], ['Jinx'], ['KSante', 'K’Sante'], ['Kaisa', 'Kai’Sa'], ['Kalista'], ['Karma'],
  ['Karthus'], ['Kassadin'], ['Katarina'], ['Kayle'], ['Kayn'], ['Kennen'], ['Khazix', 'Kha’Zix'], ['Kindred'],
  ['Kled'], ['KogMaw', 'Kog’Maw'], ['Leblanc', 'LeBlanc'], ['LeeSin', 'Lee Sin'], ['Leona'], ['Lillia'],
  ['Lissandra'], ['Lucian'], ['Lulu'], ['Lux'], ['Malphite'], ['Malzahar'], ['Maokai'], ['MasterYi', 'Maître Yi'],
  ['Mel'], ['Milio'], ['MissFortune', 'Miss Fortune'], ['MonkeyKing', 'Wukong'], ['Mordekaiser'], ['Morgana'],
  ['Naafiri'], ['Nami'], ['Nasus'], ['Nautilus'], ['Neeko'], ['Nidalee'], ['Nilah'], ['Nocturne'],
  ['Nunu', 'Nunu et Willump'], ['Olaf'], ['Orianna'], ['Ornn'], ['Pantheon'], ['Poppy'], ['Pyke'], ['Qiyana'],
  ['Quinn'], ['Rakan'], ['Rammus'], ['RekSai', 'Rek’Sai'], ['Rell'], ['Renata', 'Renata Glasc'], ['Renekton'],
  ['Rengar'], ['Riven'], ['Rumble'], ['Ryze'], ['Samira'], ['Sejuani'], ['Senna'], ['Seraphine'], ['Sett'], ['Shaco'],
  ['Shen'], ['Shyvana'], ['Singed'], ['Sion'], ['Sivir'], ['Skarner'], ['Smolder'], ['Sona'], ['Soraka'], ['Swain'],
  ['Sylas'], ['Syndra'], ['TahmKench', 'Tahm Kench'], ['Taliyah'], ['Talon'], ['Taric'], ['Teemo'], ['Thresh'],
  ['Tristana'], ['Trundle'], ['Tryndamere'], ['TwistedFate', 'Twisted Fate'], ['Twitch'], ['Udyr'], ['Urgot'],
  ['Varus'], ['Vayne'], ['Veigar'], ['Velkoz', 'Vel’Koz'], ['Vex'], ['Vi'], ['Viego'], ['Viktor'], ['Vladimir'],
  ['Volibear'], ['Warwick'], ['Xayah'], ['Xerath'], ['XinZhao', 'Xin Zhao'], ['Yasuo'], ['Yone'], ['Yorick'],
  ['Yuumi'], ['Zac'], ['Zed'], ['Zeri'], ['Ziggs'], ['Zilean'], ['Zoe'], ['Zyra'],
];

export const CHAMPIONS = Object.freeze(LISTE.map(([id, nom]) => Object.freeze({ id, nom: nom || id })));

const PAR_ID = new Map(CHAMPIONS.map((c) => [c.id.toLowerCase(), c]));

// Le champion d'un identifiant (sans la casse), ou null.
export function champion(id) {
  return typeof id === 'string' ? PAR_ID.get(id.trim().toLowerCase()) || null : null;
}

// Adresse du portrait, relative au dossier du module ou absolue sous /overlay.
export function portrait(id, base = '/overlay/lol/champions/') {
  const c = champion(id);
  return c ? `${base}${c.id}.png` : '';
}

// Choix d'un réglage : [id, nom, image].
export const OPTIONS_CHAMPIONS = Object.freeze(CHAMPIONS.map((c) => Object.freeze([c.id, c.nom, portrait(c.id)])));
