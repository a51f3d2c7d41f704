// Le logo de SOLK en élément : décoratif, caché aux aides techniques, jamais glissé.

export function logoNoyau(classe = '') {
  const img = document.createElement('img');
  img.src = '/img/solk-logo.svg';
  img.alt = '';
  img.className = 'logo-noyau' + (classe ? ' ' + classe : '');
  img.setAttribute('aria-hidden', 'true');
  img.draggable = false;
  return img;
}
